#include "TextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <string>

using ruvodavedor::TextBox;

namespace {

// Characters that Qt's plain-text paths would otherwise rewrite or take as
// structure, plus a few that merely have to pass through.
const QString kTricky =
    QStringLiteral(u"nbsp\u00A0 ls\u2028 ps\u2029 frame\uFDD0\uFDD1 obj\uFFFC "
                   u"bom\uFEFF repl\uFFFD emoji\U0001F600 e\u0301 \u05E9\u05DC\u05D5\u05DD "
                   u"ctl\u0001\u000B\u000C\u007F\u0085");

} // namespace

class TextBoxTest : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsEveryUnit_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("held");

        QTest::newRow("tricky characters") << kTricky << kTricky;
        QTest::newRow("stand-ins typed for real")
            << QStringLiteral(u"\u2028\uFFFD") << QStringLiteral(u"\u2028\uFFFD");
        QTest::newRow("separator at the ends")
            << QStringLiteral(u"\u2029a\u2029") << QStringLiteral(u"\u2029a\u2029");
        QTest::newRow("crlf and lone cr become lf")
            << QStringLiteral(u"a\r\nb\rc\n\r\n") << QStringLiteral(u"a\nb\nc\n\n");
        const QChar lone[] = {QChar(0xD800), QChar(u'x'), QChar(0xDC00)};
        QTest::newRow("lone surrogates") << QString(lone, 3) << QString(lone, 3);
        QTest::newRow("tabs stay in a box") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
        QTest::newRow("empty") << QString() << QString();
    }

    void roundTripKeepsEveryUnit() {
        QFETCH(QString, given);
        QFETCH(QString, held);

        TextBox box;
        box.setText(given.toStdU16String());
        QCOMPARE(QString::fromStdU16String(box.text()), held);

        // And through the clipboard, as the user pastes in and copies out.
        QGuiApplication::clipboard()->setText(given);
        TextBox pasted;
        pasted.paste();
        QCOMPARE(QString::fromStdU16String(pasted.text()), held);
        pasted.selectAll();
        pasted.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), held);
    }

    void copiesOnlyTheSelection() {
        TextBox box;
        box.setText(u"ab\u2029cd\nef");
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(1);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        box.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(u"b\u2029cd\n"));
    }

    void typingBesideAStandInStaysWhatWasTyped() {
        TextBox box;
        box.show();
        QGuiApplication::clipboard()->setText(QStringLiteral(u"a\u2029"));
        box.paste();
        QTest::keyClicks(&box, QStringLiteral("bc"));
        QCOMPARE(QString::fromStdU16String(box.text()), QStringLiteral(u"a\u2029bc"));
    }

    void extendingAppendsOneUndoableStep() {
        TextBox box;
        box.setText(u"first\n");
        box.setText(u"first\nsecond\n");
        box.setText(u"first\nsecond\nthird");
        QCOMPARE(QString::fromStdU16String(box.text()), QStringLiteral("first\nsecond\nthird"));

        box.undo();
        QCOMPARE(QString::fromStdU16String(box.text()), QStringLiteral("first\nsecond\n"));
        box.undo();
        QCOMPARE(QString::fromStdU16String(box.text()), QStringLiteral("first\n"));
    }

    void replacingWithUnrelatedTextIsExact() {
        TextBox box;
        box.setText(u"one\ntwo\nthree");
        box.setText(u"one\nzwei");
        QCOMPARE(QString::fromStdU16String(box.text()), QStringLiteral("one\nzwei"));
        box.setText(u"");
        QCOMPARE(QString::fromStdU16String(box.text()), QString());
        box.undo();
        QCOMPARE(QString::fromStdU16String(box.text()), QStringLiteral("one\nzwei"));

        // The two differ only in the low half of a surrogate pair.
        box.setText(u"one\nzwei\U0001F600");
        box.setText(u"one\nzwei\U0001F601");
        QCOMPARE(QString::fromStdU16String(box.text()), QStringLiteral(u"one\nzwei\U0001F601"));
    }

    void appendingKeepsTheView() {
        TextBox box;
        box.resize(120, 200);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        std::u16string text;
        for (int row = 0; row < 500; ++row) {
            text += u"row " + QString::number(row).toStdU16String() + u"\n";
        }
        box.setText(text);
        QScrollBar* scroll = box.verticalScrollBar();
        scroll->setValue(scroll->maximum() / 2);
        const int before = scroll->value();

        box.setText(text + u"more\nrows\n");

        QCOMPARE(scroll->value(), before);
    }
};

QTEST_MAIN(TextBoxTest)
#include "TextBoxTest.moc"
