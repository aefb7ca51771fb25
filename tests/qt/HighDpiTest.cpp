#include "Form1.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using ruvodavedor::Form1;

// Run with QT_SCALE_FACTOR=2: every part of the window must come out exactly
// twice as large in device pixels, laid out as at the normal scale.
class HighDpiTest : public QObject {
    Q_OBJECT

private slots:
    void windowScalesAsAWhole() {
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.devicePixelRatio(), 2.0);
        QCOMPARE(form.size(), QSize(445, 324));
        QCOMPARE(form.grab().size(), QSize(890, 648));

        const struct {
            const char* name;
            QRect geometry;
        } controls[] = {
            {"Text1", QRect(24, 16, 121, 265)},
            {"Text2", QRect(272, 16, 121, 273)},
            {"Command1", QRect(176, 88, 73, 25)},
        };
        for (const auto& control : controls) {
            auto* widget = form.findChild<QWidget*>(QString::fromLatin1(control.name));
            QVERIFY2(widget != nullptr, control.name);
            QCOMPARE(widget->geometry(), control.geometry);
            QCOMPARE(widget->grab().size(), control.geometry.size() * 2);
        }
    }
};

QTEST_MAIN(HighDpiTest)
#include "HighDpiTest.moc"
