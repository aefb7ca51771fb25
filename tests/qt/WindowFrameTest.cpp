#include "WindowFrame.h"
#include "Form1.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using ruvodavedor::Form1;
using ruvodavedor::WindowFrame;

namespace {

constexpr QPoint kClientOrigin(WindowFrame::kBorder, WindowFrame::kTitleHeight);

// The darkest grey in a part of what the screen shows of a window: where the
// caption's ink is.
int darkest(QWidget& window, QRect area) {
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            darkest = std::min(darkest, qGray(shown.pixel(x, y)));
        }
    }
    return darkest;
}

} // namespace

// The frame the program draws where a Wayland compositor draws none, on
// the real window, here on Qt's offscreen platform; under weston and GNOME
// by the end-to-end tests.
class WindowFrameTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Form1> m_form;
    WindowFrame* m_frame = nullptr;

    void showActive(QWidget& window) {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

private slots:
    void init() {
        m_form = std::make_unique<Form1>();
        m_frame = &WindowFrame::surround(*m_form);
        showActive(*m_form);
    }

    void cleanup() { m_form.reset(); }

    // The window grows by the frame and nothing else; what it declares as
    // its fixed size is all of it, frame included.
    void windowGrowsByTheFrame() {
        const QSize framed(445 + 2 * WindowFrame::kBorder,
                           324 + WindowFrame::kTitleHeight + WindowFrame::kBorder);
        QCOMPARE(m_form->size(), framed);
        QCOMPARE(m_form->minimumSize(), framed);
        QCOMPARE(m_form->maximumSize(), framed);
        QCOMPARE(m_frame->geometry(), QRect(QPoint(), framed));
        QVERIFY(m_form->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("KAVRO MERGER"));
    }

    void controlsKeepTheirPlacesInTheClientArea_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");

        QTest::newRow("Text1") << QStringLiteral("Text1") << QRect(24, 16, 121, 265);
        QTest::newRow("Text2") << QStringLiteral("Text2") << QRect(272, 16, 121, 273);
        QTest::newRow("Command1") << QStringLiteral("Command1") << QRect(176, 88, 73, 25);
    }

    void controlsKeepTheirPlacesInTheClientArea() {
        QFETCH(QString, name);
        QFETCH(QRect, place);

        auto* control = m_form->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->geometry(), place.translated(kClientOrigin));
        // Drawn under every control, and never in the keyboard's way.
        QVERIFY(m_form->children().indexOf(m_frame) < m_form->children().indexOf(control));
    }

    void frameTakesNoFocus() {
        QCOMPARE(m_frame->focusPolicy(), Qt::NoFocus);
        QCOMPARE(QApplication::focusWidget(), m_form->findChild<QWidget*>("Text1"));
    }

    void closeButtonClosesOnRelease() {
        const QPoint button = m_frame->closeButton().center();
        // Pressed on the button, let go elsewhere: taken back.
        QTest::mousePress(m_frame, Qt::LeftButton, {}, button);
        QTest::mouseRelease(m_frame, Qt::LeftButton, {}, button + QPoint(0, 30));
        QVERIFY(m_form->isVisible());

        QTest::mouseClick(m_frame, Qt::LeftButton, {}, button);
        QVERIFY(!m_form->isVisible());
    }

    void titleBarKeepsTheWindowAsItIs() {
        const QPoint caption = m_frame->titleBar().center();
        QTest::mouseDClick(m_frame, Qt::LeftButton, {}, caption);
        QCOMPARE(m_form->windowState(), Qt::WindowNoState);
        QCOMPARE(m_form->size(), m_frame->size());
        QVERIFY(m_form->isVisible());
    }

    void rightClickAsksForTheWindowMenu() {
        QSignalSpy asked(m_frame, &WindowFrame::windowMenuRequested);
        QTest::mouseClick(m_frame, Qt::RightButton, {}, QPoint(60, 10));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toPoint(), QPoint(60, 10));
        // Not below the title bar.
        QTest::mouseClick(m_frame, Qt::RightButton, {}, QPoint(2, 100));
        QCOMPARE(asked.size(), 1);
    }

    // A border of one pixel, and inside it the window colour, as under a
    // desktop's frame: the form paints no background over the frame.
    void bodyShowsTheWindowColour() {
        const QImage shown = m_form->screen()->grabWindow(m_form->winId()).toImage();
        const QColor border = m_frame->palette().color(QPalette::Mid);
        const QColor body = m_frame->palette().color(QPalette::Window);
        const int right = m_form->width() - 1;
        const int bottom = m_form->height() - 1;
        const struct {
            QPoint at;
            QColor colour;
        } expected[] = {
            {{0, 150}, border},
            {{right, 150}, border},
            {{200, bottom}, border},
            {{1, 150}, body},
            {{right - 1, 150}, body},
            {{200, bottom - 1}, body},
            {kClientOrigin + QPoint(420, 150), body},
        };
        for (const auto& [at, colour] : expected) {
            QCOMPARE(shown.pixelColor(at).name(), colour.name());
        }
    }

    // What is on the screen follows the window's activation as it changes:
    // the caption is dark while the window is active and grey while not.
    void captionShowsActivation() {
        const QRect caption = m_frame->titleBar().adjusted(60, 4, -60, -4);
        const int active = darkest(*m_form, caption);

        QWidget other;
        other.resize(100, 100);
        showActive(other);
        QTRY_VERIFY(darkest(*m_form, caption) > active + 40);

        showActive(*m_form);
        QTRY_COMPARE(darkest(*m_form, caption), active);
        QVERIFY(active < 100);
    }
};

QTEST_MAIN(WindowFrameTest)
#include "WindowFrameTest.moc"
