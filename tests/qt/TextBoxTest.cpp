/*
 * Qt Test cases that drive TextBox, a QsciScintilla widget that keeps its text as UTF-8, the ways
 * a user, the clipboard, drag and drop, an input method and a screen reader reach it. Each slot
 * builds its own boxes, and each `_data` slot fills the columns that its paired test reads with
 * QFETCH, one run per row. Scintilla messages sent through SendScintilla count positions in UTF-8
 * bytes, while Qt-facing answers count UTF-16 units or code points, so several tests work out byte
 * offsets by hand. The clipboard is shared by the whole process, so every test that reads it sets
 * it first.
 */
#include "TextBox.h"
#include "AddressSpaceLimit.h"
#include "Utf8MimeData.h"
#include "Utf8Text.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodQueryEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

using ruvodavedor::TextBox;
using ruvodavedor::test::AddressSpaceLimit;

namespace {

// Characters that Qt's plain-text paths would otherwise rewrite or take as
// structure, plus a few that merely have to pass through.
const QString kTricky =
    QStringLiteral(u"nbsp\u00A0 ls\u2028 ps\u2029 frame\uFDD0\uFDD1 obj\uFFFC "
                   u"bom\uFEFF repl\uFFFD emoji\U0001F600 e\u0301 \u05E9\u05DC\u05D5\u05DD "
                   u"ctl\u0001\u000B\u000C\u007F\u0085");

// The box is read and written in the UTF-8 it keeps; these see it through
// the program's own conversions, which keep a leading U+FEFF.
QString textOf(const TextBox& box) {
    return ruvodavedor::toQString(box.text());
}

void setTextOf(TextBox& box, const QString& text) {
    // utf16() is reinterpreted as char16_t with the size in UTF-16 units, so lone surrogates reach
    // toUtf8 unpaired and the "lone surrogates" row sees what that conversion makes of them.
    const QByteArray bytes = ruvodavedor::toUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
    // The explicit length keeps embedded NULs; QByteArray's signed size is cast to std::size_t,
    // which holds because a size is never negative.
    box.setText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// What the box tells an input method, asked the way Qt asks.
QVariant ask(TextBox& box, Qt::InputMethodQuery query) {
    // sendEvent is synchronous, so the value the box's query handling stored in the event can be
    // read as soon as the call returns.
    QInputMethodQueryEvent event(query);
    QCoreApplication::sendEvent(&box, &event);
    return event.value(query);
}

// Puts the caret at a position counted in UTF-16 units, as the box's text
// reads.
void moveCaret(TextBox& box, qsizetype units) {
    // first(units) needs units no larger than the text's length. For "a😀b" and 3 units the prefix
    // "a😀" is 5 UTF-8 bytes, so the caret goes to Scintilla position 5.
    const auto bytes = textOf(box).first(units).toUtf8().size();
    box.SendScintilla(QsciScintilla::SCI_GOTOPOS, static_cast<unsigned long>(bytes));
}

} // namespace

// Every private slot is a test case that QTest runs in declaration order, each `_data` slot just
// before its test.
class TextBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the text put in and the text the box must then hold; they differ only where
    // the box normalises line breaks or cannot encode a unit.
    void roundTripKeepsEveryUnit_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("held");

        QTest::newRow("tricky characters") << kTricky << kTricky;
        QTest::newRow("stand-ins typed for real")
            << QStringLiteral(u"\u2028\uFFFD") << QStringLiteral(u"\u2028\uFFFD");
        QTest::newRow("byte order mark first")
            << QStringLiteral(u"\uFEFFa\tb\n") << QStringLiteral(u"\uFEFFa\tb\n");
        QTest::newRow("separator at the ends")
            << QStringLiteral(u"\u2029a\u2029") << QStringLiteral(u"\u2029a\u2029");
        // Each of the CRLF, the lone CR, the LF and the final CRLF becomes exactly one LF, so four
        // line breaks come out.
        QTest::newRow("crlf and lone cr become lf")
            << QStringLiteral(u"a\r\nb\rc\n\r\n") << QStringLiteral(u"a\nb\nc\n\n");
        // UTF-8, the box's own encoding, has no form for these.
        const QChar lone[] = {QChar(0xD800), QChar(u'x'), QChar(0xDC00)};
        // Each unpaired surrogate becomes one U+FFFD, and the 'x' between them is kept.
        QTest::newRow("lone surrogates") << QString(lone, 3) << QStringLiteral(u"\uFFFDx\uFFFD");
        QTest::newRow("tabs stay in a box") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
        QTest::newRow("empty") << QString() << QString();
    }

    void roundTripKeepsEveryUnit() {
        QFETCH(QString, given);
        QFETCH(QString, held);

        // The setText path is checked first; the clipboard path below must give the same result.
        TextBox box;
        setTextOf(box, given);
        QCOMPARE(textOf(box), held);

        // And through the clipboard, as the user pastes in and copies out.
        QGuiApplication::clipboard()->setText(given);
        // A fresh, empty box makes the paste the whole text, so the whole text can be compared.
        TextBox pasted;
        pasted.paste();
        QCOMPARE(textOf(pasted), held);
        pasted.selectAll();
        pasted.copy();
        // The copy gives back the held, normalised text rather than what was given.
        QCOMPARE(QGuiApplication::clipboard()->text(), held);
    }

    // X11 and Wayland programs offer UTF-8 bytes; Qt's own decoding of them
    // drops a byte order mark at the start.
    void pastesWhatOtherProgramsOffer_data() {
        // Each row holds the raw bytes another program offers and the text the box must hold after
        // pasting them.
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QString>("held");

        QTest::newRow("leading byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                               "a\tb\r\n")
                                                 << QStringLiteral(u"\uFEFFa\tb\n");
        // A lone byte order mark must survive as U+FEFF rather than leave the box empty.
        QTest::newRow("only a byte order mark")
            << QByteArray("\xEF\xBB\xBF") << QStringLiteral(u"\uFEFF");
        QTest::newRow("malformed bytes") << QByteArray("a\xFF\xC3"
                                                       "b\xED\xA0\x80")
                                         << QStringLiteral(u"a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD");
        QTest::newRow("supplementary plane")
            << QByteArray("\xF0\x9F\x98\x80\t") << QStringLiteral(u"\U0001F600\t");
    }

    void pastesWhatOtherProgramsOffer() {
        QFETCH(QByteArray, offered);
        QFETCH(QString, held);

        // QClipboard takes ownership of the object passed to setMimeData, so it is never deleted
        // here.
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/plain;charset=utf-8"), offered);
        QGuiApplication::clipboard()->setMimeData(data);
        TextBox box;
        box.paste();
        QCOMPARE(textOf(box), held);

        box.selectAll();
        box.copy();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        // The copy has to offer both Qt's plain text and the UTF-8 typed data, and that data must
        // be held's exact encoding, byte order mark included.
        QCOMPARE(copied->text(), held);
        QCOMPARE(copied->data(QStringLiteral("text/plain;charset=utf-8")), held.toUtf8());
    }

    // Tab types a tab over the selection, even one across lines, which a
    // programmer's editor would indent instead; Shift+Tab takes nothing away.
    void tabTypesATab() {
        TextBox box;
        box.show();
        box.setText("\tone\ntwo");
        box.selectAll();
        // Shift+Tab over a whole selection that starts with a tab must leave the text unchanged.
        QTest::keyClick(&box, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(textOf(box), QStringLiteral("\tone\ntwo"));
        // Tab replaces the two-line selection with a single tab.
        QTest::keyClick(&box, Qt::Key_Tab);
        QCOMPARE(textOf(box), QStringLiteral("\t"));
    }

    // The context menu's commands go the box's own lossless ways.
    void contextMenuPastesAndCopies() {
        TextBox box;
        // The caller owns the menu createStandardContextMenu returns, so unique_ptr deletes it
        // when the test ends.
        const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        QStringList commands;
        QAction* pasteCommand = nullptr;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                commands << action->text();
            }
            // The match includes the ampersand mnemonic. If no action matches, pasteCommand stays
            // null, but the comparison below then fails and returns before it is used.
            if (action->text() == QStringLiteral("&Paste")) {
                pasteCommand = action;
            }
        }
        QCOMPARE(commands, QStringList({"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete",
                                        "Select All"}));

        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/plain;charset=utf-8"),
                      QByteArray("\xEF\xBB\xBFrow\r\n"));
        QGuiApplication::clipboard()->setMimeData(data);
        pasteCommand->trigger();
        // The paste goes through the box's own conversion: CRLF becomes LF and the leading byte
        // order mark stays.
        QCOMPARE(textOf(box), QStringLiteral(u"\uFEFFrow\n"));
    }

    // A dark theme reaches the text, the paper and the caret.
    void followsThePalette() {
        TextBox box;
        QPalette dark = box.palette();
        // Only Base and Text are set; the box has to carry them into Scintilla's paper, text and
        // caret colours.
        dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
        box.setPalette(dark);
        QCOMPARE(box.paper(), QColor(0x20, 0x20, 0x20));
        QCOMPARE(box.color(), QColor(0xEE, 0xEE, 0xEE));
        const long caret = box.SendScintilla(QsciScintilla::SCI_GETCARETFORE);
        // Scintilla keeps colours as 0xBBGGRR, but all three channels here are 0xEE, so the order
        // does not matter and the value is 0xEEEEEE.
        QCOMPARE(caret, 0xEEEEEEL);
    }

    // Edits by hand and by the merge alike say textChanged, once each.
    void saysWhenTheTextChanged() {
        TextBox box;
        box.show();
        // The window has to be exposed before key clicks reach the editor.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QSignalSpy changes(&box, &QsciScintilla::textChanged);
        box.setText("merged\n");
        // setText emits exactly one textChanged at once.
        QCOMPARE(changes.count(), 1);
        QTest::keyClicks(&box, QStringLiteral("ab"));
        // Typed keys may report their change later, so the count is polled rather than read once.
        QTRY_VERIFY(changes.count() > 1);
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        const int beforeUndo = changes.count();
        QTRY_VERIFY(changes.count() > beforeUndo);
        // The repaint and processEvents deliver anything still pending, so the count taken next is
        // stable and the final setText must add exactly one.
        box.repaint();
        QCoreApplication::processEvents();
        const int settled = changes.count();
        box.setText("merged\nmore");
        box.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), settled + 1);
    }

    // Select All, by key, by the slot and from the context menu, leaves the
    // selection Scintilla's own would, whatever was selected before.
    void selectsAllAsScintillaDoes_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("before");
        // Three ways by four starting selections make twelve rows, named like "Ctrl+A after
        // caret".
        for (const char* way : {"Ctrl+A", "slot", "menu"}) {
            for (const char* before : {"caret", "range", "rectangle", "several"}) {
                QTest::addRow("%s after %s", way, before) << way << before;
            }
        }
    }
    void selectsAllAsScintillaDoes() {
        QFETCH(QString, way);
        QFETCH(QString, before);
        // A defaulted operator== (C++20) compares the number of selections, the rectangular flag,
        // the caret, the anchor and the first visible line at once.
        struct Selected {
            long count, rectangular, caret, anchor, firstLine;
            bool operator==(const Selected&) const = default;
        };
        const auto selectedIn = [](TextBox& box) {
            return Selected{box.SendScintilla(QsciScintilla::SCI_GETSELECTIONS),
                            box.SendScintilla(QsciScintilla::SCI_SELECTIONISRECTANGLE),
                            box.SendScintilla(QsciScintilla::SCI_GETCURRENTPOS),
                            box.SendScintilla(QsciScintilla::SCI_GETANCHOR),
                            box.SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE)};
        };
        // Both boxes must start from the same state: the é makes each row 12 UTF-8 bytes, so 200
        // rows are 2400 bytes. SCI_GOTOPOS 1000 puts the caret 4 bytes into row 83 and scrolls
        // there, so any change to the first visible line shows.
        const auto prepare = [&before](TextBox& box) {
            std::string rows;
            for (int row = 0; row < 200; ++row) {
                rows += "cell\tcell\u00e9\n";
            }
            box.setText(rows);
            box.show();
            box.SendScintilla(QsciScintilla::SCI_GOTOPOS, 1000UL);
            if (before == QLatin1String("range")) {
                box.SendScintilla(QsciScintilla::SCI_SETSEL, 10UL, 500L);
            } else if (before == QLatin1String("rectangle")) {
                // The anchor and caret at bytes 30 and 120 span several rows, which makes a true
                // rectangular selection.
                box.SendScintilla(QsciScintilla::SCI_SETRECTANGULARSELECTIONANCHOR, 30UL);
                box.SendScintilla(QsciScintilla::SCI_SETRECTANGULARSELECTIONCARET, 120UL);
            } else if (before == QLatin1String("several")) {
                // SCI_SETSELECTION takes the caret and then the anchor, and ADDSELECTION adds a
                // second range, so "several" starts with two selections.
                box.SendScintilla(QsciScintilla::SCI_SETSELECTION, 5UL, 2L);
                box.SendScintilla(QsciScintilla::SCI_ADDSELECTION, 50UL, 40L);
            }
        };
        // This reference box gets Scintilla's own SCI_SELECTALL; the box under test must reach an
        // identical state by its own route.
        TextBox scintillas;
        prepare(scintillas);
        scintillas.SendScintilla(QsciScintilla::SCI_SELECTALL);
        TextBox box;
        prepare(box);
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The spy is made after prepare, so it only records signals from the Select All under
        // test, and the last of them must say copying is available.
        QSignalSpy available(&box, &QsciScintilla::copyAvailable);
        if (way == QLatin1String("Ctrl+A")) {
            QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        } else if (way == QLatin1String("slot")) {
            box.selectAll();
        } else {
            const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
            const QList<QAction*> actions = menu->actions();
            const auto selectAll =
                std::find_if(actions.begin(), actions.end(), [](QAction* action) {
                    return action->text() == QStringLiteral("Select All");
                });
            QVERIFY(selectAll != actions.end());
            (*selectAll)->trigger();
        }
        // Comparing the whole state catches a Select All that leaves extra selections, keeps a
        // rectangle or scrolls differently.
        QVERIFY(selectedIn(box) == selectedIn(scintillas));
        QCOMPARE(box.selectedText(), scintillas.selectedText());
        QVERIFY(!available.isEmpty());
        QCOMPARE(available.last().at(0).toBool(), true);
    }

    void copiesOnlyTheSelection() {
        TextBox box;
        // U+2029 takes three UTF-8 bytes, so 'b' is byte 1, 'c' byte 5 and the LF byte 7; the copy
        // must keep the separator unchanged.
        box.setText("ab\u2029cd\nef");
        // Scintilla counts in UTF-8 bytes: from after "a" to after the LF.
        box.SendScintilla(QsciScintilla::SCI_SETSEL, 1UL, 8L);
        box.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(u"b\u2029cd\n"));
    }

    void typingBesideAStandInStaysWhatWasTyped() {
        TextBox box;
        box.show();
        QGuiApplication::clipboard()->setText(QStringLiteral(u"a\u2029"));
        // The paste leaves the caret after the U+2029, so the typed letters go after it and must
        // not alter it.
        box.paste();
        QTest::keyClicks(&box, QStringLiteral("bc"));
        QCOMPARE(textOf(box), QStringLiteral(u"a\u2029bc"));
    }

    // Each of these went wrong in the box built on QPlainTextEdit.
    void typedLineBreakIsALineBreak() {
        TextBox box;
        box.show();
        box.setText("\u2029");
        moveCaret(box, 0);
        // Shift+Return at the start must insert a plain LF before the U+2029, not another
        // separator.
        QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(textOf(box), QStringLiteral(u"\n\u2029"));
    }

    void oneUndoBringsBackTheReplacedText() {
        TextBox box;
        box.show();
        box.setText("\uFDD1\n");
        box.selectAll();
        // Return replaces the whole selection; one Ctrl+Z must undo both the deletion and the
        // insertion.
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(textOf(box), QStringLiteral("\n"));
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(textOf(box), QStringLiteral(u"\uFDD1\n"));
    }

    void dropAmongSeparatorsInsertsTheText() {
        TextBox box;
        // A fixed size and a fixed drop point make the drop land in the same place on every run.
        box.resize(121, 265);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QString separators = QStringLiteral(
            u"\u2028\u2028\u2029\u2028\u2029\n\u2028\ra\n\n\u2029\u2029\u2029\n\u2029\r");
        QGuiApplication::clipboard()->setText(QStringLiteral("\n"));
        box.paste();
        QGuiApplication::clipboard()->setText(separators);
        // The separators are pasted before the LF that was pasted first; moveCaret needs at least
        // 18 units, which the 17 pasted units plus that LF give when each line break is converted
        // one for one.
        moveCaret(box, 0);
        box.paste();
        moveCaret(box, 18);
        const QString before = textOf(box);

        QMimeData dragged;
        dragged.setText(QStringLiteral("aaaa"));
        const QPointF at(29, 8);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton,
                              Qt::NoModifier);
        // The drag events go to the viewport, where Scintilla handles them, in the order enter,
        // move, drop.
        QApplication::sendEvent(box.viewport(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &move);
        QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box.viewport(), &drop);

        QVERIFY(drop.isAccepted());
        const QString after = textOf(box);
        // The text must grow by exactly four units, and taking out the first "aaaa" must give back
        // the earlier text. The earlier text has a single 'a', so it holds no earlier match.
        QCOMPARE(after.size(), before.size() + 4);
        const qsizetype dropped = after.indexOf(QStringLiteral("aaaa"));
        QVERIFY(dropped >= 0);
        QCOMPARE(QString(after).remove(dropped, 4), before);
    }

    void accessibleAsEditableText() {
        TextBox box;
        box.setAccessibleName(QStringLiteral("name"));
        box.setAccessibleDescription(QStringLiteral("description"));
        setTextOf(box, kTricky);

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("name"));
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("description"));
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text != nullptr);
        // characterCount counts code points, yet text over that range must return every UTF-16
        // unit of kTricky unchanged.
        QCOMPARE(text->text(0, text->characterCount()), kTricky);
        QVERIFY(accessible->editableTextInterface() != nullptr);
    }

    // A screen reader asks for characters, words, lines, their places on the
    // screen and their attributes anywhere, the end of the text and past it
    // included; Scintilla's own answers crashed at the end.
    void assistiveTechnologyCanAskAnything_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("step");

        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("short") << QStringLiteral(u"row\tone\n\uFDD1\U0001F600\u200B\0x\ne\u0301")
                               << 1;
        QTest::newRow("tricky") << kTricky << 1;
        // 2^20 rows make a text of several megabytes; a step of a seventh of its length samples
        // seven or eight offsets instead of all of them.
        QString sheet;
        for (int row = 0; row < 1 << 20; ++row) {
            sheet += QStringLiteral("cell\t%1\n").arg(row);
        }
        QTest::newRow("whole sheet") << sheet << static_cast<int>(sheet.size() / 7);
    }

    void assistiveTechnologyCanAskAnything() {
        QFETCH(QString, text);
        QFETCH(int, step);

        TextBox box;
        box.resize(121, 265);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        setTextOf(box, QStringView(text).toString());
        QAccessibleTextInterface* accessible =
            QAccessible::queryAccessibleInterface(&box)->textInterface();
        QVERIFY(accessible != nullptr);
        const int count = accessible->characterCount();
        // Offsets are in code points, so the emoji in kTricky counts once here although it is two
        // UTF-16 units.
        QCOMPARE(count, static_cast<int>(text.toUcs4().size()));
        QCOMPARE(accessible->text(0, count), text);
        // An end of -1 must mean up to the end of the text.
        QCOMPARE(accessible->text(0, -1), text);

        // Invalid offsets before the start and after the end are asked about along with the last
        // character and the end itself; for empty text, count - 1 is just -1 again.
        std::vector<int> offsets{-2, -1, count - 1, count, count + 1};
        for (int offset = 0; offset < count; offset += step) {
            offsets.push_back(offset);
        }
        for (const int offset : offsets) {
            const QRect rect = accessible->characterRect(offset);
            // Every offset, out of range ones included, must get a rectangle of nonzero height;
            // the failure message names the offset.
            QVERIFY2(rect.height() > 0, qPrintable(QString::number(offset)));
            // A point one pixel inside the rectangle's top edge must map back to an offset between
            // -1 and count.
            const int pointed = accessible->offsetAtPoint(rect.topLeft() + QPoint(0, 1));
            QVERIFY(pointed >= -1 && pointed <= count);
            for (const auto boundary :
                 {QAccessible::CharBoundary, QAccessible::WordBoundary,
                  QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
                  QAccessible::LineBoundary, QAccessible::NoBoundary}) {
                int start = 0;
                int end = 0;
                QString piece = accessible->textAtOffset(offset, boundary, &start, &end);
                // A negative start means there is no piece; otherwise the range must be ordered,
                // lie within the text and match text over the same range.
                if (start >= 0) {
                    QVERIFY2(start <= end && end <= count,
                             qPrintable(QStringLiteral("offset %1, boundary %2: %3 to %4")
                                            .arg(offset)
                                            .arg(boundary)
                                            .arg(start)
                                            .arg(end)));
                    QCOMPARE(piece, accessible->text(start, end));
                }
                piece = accessible->textBeforeOffset(offset, boundary, &start, &end);
                QVERIFY(start < 0 || (start <= end && end <= count));
                piece = accessible->textAfterOffset(offset, boundary, &start, &end);
                QVERIFY(start < 0 || (start <= end && end <= count));
            }
            int start = 0;
            int end = 0;
            // Attributes must give an ordered range inside the text even for invalid offsets.
            accessible->attributes(offset, &start, &end);
            QVERIFY(start <= end && end <= count);
            // Only valid offsets, the end included, are set as the cursor or as the end of the
            // single selection.
            if (offset >= 0 && offset <= count) {
                accessible->setCursorPosition(offset);
                QCOMPARE(accessible->cursorPosition(), offset);
                accessible->setSelection(0, 0, offset);
                accessible->selection(0, &start, &end);
                QCOMPARE(end, offset);
            }
        }
    }

    void extendingAppendsOneUndoableStep() {
        TextBox box;
        // Each setText extends the text before it, so each one is appended and must become its own
        // undo step.
        box.setText("first\n");
        box.setText("first\nsecond\n");
        box.setText("first\nsecond\nthird");
        QCOMPARE(textOf(box), QStringLiteral("first\nsecond\nthird"));

        box.undo();
        QCOMPARE(textOf(box), QStringLiteral("first\nsecond\n"));
        box.undo();
        QCOMPARE(textOf(box), QStringLiteral("first\n"));
    }

    void replacingWithUnrelatedTextIsExact() {
        TextBox box;
        box.setText("one\ntwo\nthree");
        // The new text only shares a prefix with the old one and must come out exactly; undoing
        // the replacement by empty text restores "one\nzwei".
        box.setText("one\nzwei");
        QCOMPARE(textOf(box), QStringLiteral("one\nzwei"));
        box.setText("");
        QCOMPARE(textOf(box), QString());
        box.undo();
        QCOMPARE(textOf(box), QStringLiteral("one\nzwei"));

        // The two differ only in the low half of a surrogate pair.
        box.setText("one\nzwei\U0001F600");
        // In UTF-8 the two emoji differ only in their last byte, so a change confined to the end
        // of one character must still be applied whole.
        box.setText("one\nzwei\U0001F601");
        QCOMPARE(textOf(box), QStringLiteral(u"one\nzwei\U0001F601"));
    }

    // As an EditBox the box takes and gives its bytes as they are, even ones
    // that are no UTF-8, and leaves a text that differs only in its line
    // breaks alone: no change, no undo step.
    void keepsTheBytesItIsGiven() {
        TextBox box;
        // The length is given because the bytes hold a NUL; the box must hand back exactly these
        // 11 bytes.
        const std::string bytes("a\xFF\t\xC3\0b\xED\xA0\x80\n", 11);
        box.setText(bytes);
        QCOMPARE(box.text(), bytes);

        box.setText("row\nrow\n");
        // The spy starts after the LF text is set. The CRLF and CR forms normalise to the same
        // text, so no signal is allowed and the LFs stay.
        QSignalSpy changes(&box, &QsciScintilla::textChanged);
        box.setText("row\r\nrow\r");
        QCOMPARE(changes.count(), 0);
        QCOMPARE(box.text(), std::string("row\nrow\n"));
        // A CRLF extension is normalised, appended and undone as one step.
        box.setText("row\r\nrow\r\nmore\r\n");
        QCOMPARE(box.text(), std::string("row\nrow\nmore\n"));
        box.undo();
        QCOMPARE(box.text(), std::string("row\nrow\n"));
    }

    void appendingKeepsTheView() {
        TextBox box;
        box.resize(120, 200);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        std::string text;
        for (int row = 0; row < 500; ++row) {
            text += "row " + std::to_string(row) + "\n";
        }
        box.setText(text);
        QScrollBar* scroll = box.verticalScrollBar();
        // The view is scrolled halfway down, well away from the end where the rows are appended.
        scroll->setValue(scroll->maximum() / 2);
        const int before = scroll->value();

        box.setText(text + "more\nrows\n");

        // Appending after the visible rows must not move the scroll position.
        QCOMPARE(scroll->value(), before);
    }

    // A large change for which memory runs out is refused before it starts,
    // set or pasted: the box keeps its text and its undo history, and takes
    // the same change once there is memory again.
    void changeWithoutMemoryLeavesTheBox_data() {
        QTest::addColumn<bool>("pasted");
        QTest::newRow("set") << false;
        QTest::newRow("pasted") << true;
    }
    void changeWithoutMemoryLeavesTheBox() {
        // AddressSpaceLimit reports whether it can work in this build; without it the test is
        // skipped.
        if (!AddressSpaceLimit::kAvailable) {
            QSKIP("the address space cannot be limited under AddressSanitizer");
        }
        QFETCH(bool, pasted);
        TextBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Two setText calls leave one undo step that the failed change must not disturb.
        box.setText("first\n");
        box.setText("first\nearlier\n");
        std::string rows;
        // Rows of 15 bytes are added until the text reaches 24 MiB, 25,165,824 bytes.
        while (rows.size() < (std::size_t{24} << 20)) {
            rows += "cell\tcell\tcell\n";
        }
        QGuiApplication::clipboard()->setMimeData(
            new ruvodavedor::Utf8MimeData(QByteArray::fromStdString(rows)));
        // Pasting appends at the document end, and setText gives the same final text, so both rows
        // expect the same result.
        const auto change = [&] {
            if (pasted) {
                box.SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
                box.paste();
            } else {
                box.setText("first\nearlier\n" + rows);
            }
        };

        QString message;
        QTimer watcher;
        // A failed paste reports through a modal QMessageBox instead of throwing. The timer keeps
        // firing inside that dialog's event loop, so it records the message and closes the dialog.
        connect(&watcher, &QTimer::timeout, [&message] {
            if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                message = shown->text();
                shown->accept();
            }
        });
        watcher.start(20);
        {
            // Enough for the pasted text's own copy, not for the box's.
            const AddressSpaceLimit limit(std::size_t{40} << 20);
            if (pasted) {
                change();
            } else {
                // The set path must throw std::bad_alloc out of setText.
                QVERIFY_THROWS_EXCEPTION(std::bad_alloc, change());
            }
        }
        if (pasted) {
            QVERIFY2(message.contains(QStringLiteral("memory")), qPrintable(message));
        }
        // The text and both undo steps are intact; the redo returns to "first\nearlier\n" before
        // the same change is tried again.
        QCOMPARE(box.text(), std::string("first\nearlier\n"));
        box.undo();
        QCOMPARE(box.text(), std::string("first\n"));
        box.redo();

        change();
        // With memory available the same change succeeds and is one undo step.
        QCOMPARE(box.text(), "first\nearlier\n" + rows);
        box.undo();
        QCOMPARE(box.text(), std::string("first\nearlier\n"));
    }

    // An input method sees the caret's line around the caret, positions
    // counted in UTF-16 units as Qt counts them, however long the text.
    void inputMethodSeesTheCaretsLine() {
        TextBox box;
        std::string rows;
        for (int row = 0; row < 50'000; ++row) {
            rows += "cell\tcell\n";
        }
        const std::string line = "ab\U0001F600cd";
        box.setText(rows + line + "\n" + rows);
        const auto at = [&](std::size_t bytes) {
            return static_cast<unsigned long>(bytes);
        };
        // From after "a" to after the emoji.
        box.SendScintilla(QsciScintilla::SCI_SETSEL, at(rows.size() + 1),
                          static_cast<long>(rows.size() + 6));
        QCOMPARE(ask(box, Qt::ImSurroundingText).toString(), QStringLiteral(u"ab😀cd"));
        // The anchor is at byte rows + 1 and the caret at byte rows + 6; in UTF-16 that is anchor
        // 1 and cursor 4, because the emoji's 4 bytes become two units after "ab".
        QCOMPARE(ask(box, Qt::ImCursorPosition).toInt(), 4);
        QCOMPARE(ask(box, Qt::ImAnchorPosition).toInt(), 1);
        QCOMPARE(ask(box, Qt::ImCurrentSelection).toString(), QStringLiteral(u"b😀"));
        QCOMPARE(ask(box, Qt::ImTextBeforeCursor).toString(), QStringLiteral(u"ab😀"));
        QCOMPARE(ask(box, Qt::ImTextAfterCursor).toString(), QStringLiteral("cd"));

        // One row of a million characters, the caret in its middle.
        box.setText(std::string(1'000'000, 'x'));
        box.SendScintilla(QsciScintilla::SCI_GOTOPOS, at(500'000));
        const QString around = ask(box, Qt::ImSurroundingText).toString();
        QVERIFY2(around.size() < 10'000, qPrintable(QString::number(around.size())));
        // The text before and after the cursor must together make exactly the surrounding text,
        // and the cursor position must equal the length of the part before it.
        QCOMPARE(ask(box, Qt::ImTextBeforeCursor).toString().size() +
                     ask(box, Qt::ImTextAfterCursor).toString().size(),
                 around.size());
        QCOMPARE(ask(box, Qt::ImCursorPosition).toInt(),
                 ask(box, Qt::ImTextBeforeCursor).toString().size());
    }

    // Text Scintilla shows unstyled costs every later paint a comparison of
    // each line shown, all of it, with its layout.
    void shownTextIsStyled() {
        TextBox box;
        box.resize(120, 200);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Each text is copied into a std::string; the second extends the first on the same row.
        for (const std::string text : {"cell\tcell\tcell\nrow", "cell\tcell\tcell\nrow\ttyped"}) {
            box.setText(text);
            box.viewport()->repaint();
            // After a repaint, styling must reach the last byte, 19 for the first text.
            QCOMPARE(box.SendScintilla(QsciScintilla::SCI_GETENDSTYLED),
                     static_cast<long>(text.size()));
        }
    }
};

// QTEST_MAIN creates the application object that the widgets and the clipboard need and runs every
// private slot.
QTEST_MAIN(TextBoxTest)
#include "TextBoxTest.moc"
