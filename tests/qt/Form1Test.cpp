/*
 * Drives a real Form1 window through Qt Test, with a fresh form shown and made active before each
 * test and destroyed after it. Each test finds controls by object name through the child helper
 * and acts on them as a user would: pasting through the clipboard, clicking, pressing keys. The
 * tests check the fixed window and control layout, the accessibility texts and the keyboard focus
 * order. They also check the merge: Text1's rows, with tabs removed, are appended to Text2 under a
 * wait cursor, and each merge can be undone on its own. When allocation or address space is
 * limited, the merge fails, shows a message that mentions memory and leaves both boxes as they
 * were.
 */
#include "Form1.h"
#include "AddressSpaceLimit.h"
#include "AllocationLimit.h"
#include "TextBox.h"
#include "Utf8Text.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

using ruvodavedor::Form1;
using ruvodavedor::TextBox;
using ruvodavedor::test::AddressSpaceLimit;
using ruvodavedor::test::AllocationLimit;

namespace {

template <class Widget> Widget* child(Form1& form, const char* name) {
    // The lookup searches all descendants, not only direct children, so a control nested inside
    // another widget is still found.
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        // qFatal ends the whole run. QVERIFY cannot be used here because it returns without a
        // value from a function that must return a pointer.
        qFatal("no control named %s", name);
    }
    return widget;
}

QString textOf(Form1& form, const char* name) {
    return ruvodavedor::toQString(child<TextBox>(form, name)->text());
}

// Sets a box's text the way a user does: through the clipboard.
void paste(Form1& form, const char* name, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    auto* box = child<TextBox>(form, name);
    // Selecting everything first makes the paste replace the box's text instead of inserting at
    // the caret.
    box->selectAll();
    box->paste();
}

void clickMerge(Form1& form) {
    // The click is delivered synchronously, so whatever Merge does is done by the time this
    // returns.
    QTest::mouseClick(child<QPushButton>(form, "Command1"), Qt::LeftButton);
}

} // namespace

class Form1Test : public QObject {
    Q_OBJECT

private:
    // Held by unique_ptr so that cleanup can destroy the form between test functions and the next
    // init starts from a new one.
    std::unique_ptr<Form1> m_form;

private slots:
    void init() {
        m_form = std::make_unique<Form1>();
        m_form->show();
        m_form->activateWindow();
        // Without an active window, QApplication::focusWidget would be null, and the focus and
        // keyboard tests would have nothing to send keys to.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    void cleanup() { m_form.reset(); }

    void window() {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("KAVRO MERGER"));
        QCOMPARE(m_form->size(), QSize(445, 324));
        QCOMPARE(m_form->minimumSize(), QSize(445, 324));
        QCOMPARE(m_form->maximumSize(), QSize(445, 324));

        const Qt::WindowFlags flags = m_form->windowFlags();
        // Masking out the hint bits leaves the window type, which must be a plain top-level window
        // and not a dialog or tool window.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

        // The three controls and nothing else the user can reach.
        const auto widgets = m_form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // Only direct children are counted, so widgets inside the text boxes, such as their scroll
        // bars, do not add to the three.
        QCOMPARE(widgets.size(), 3);
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("toolTip");

        QTest::newRow("Text1") << "Text1" << QRect(24, 16, 121, 265) << "Paste excel here";
        QTest::newRow("Text2") << "Text2" << QRect(272, 16, 121, 273) << "Merged data here";
        QTest::newRow("Command1") << "Command1" << QRect(176, 88, 73, 25) << QString();
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, toolTip);

        auto* widget = child<QWidget>(*m_form, name.toLatin1().constData());
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(widget->toolTip(), toolTip);
        // Every control, the button included, must be reachable with Tab.
        QVERIFY(widget->focusPolicy() & Qt::TabFocus);

        if (auto* box = qobject_cast<TextBox*>(widget)) {
            QCOMPARE(box->wrapMode(), QsciScintilla::WrapNone);
            QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QVERIFY(!box->isReadOnly());
            QVERIFY(box->text().empty());
        }
    }

    void button() {
        auto* merge = child<QPushButton>(*m_form, "Command1");
        QCOMPARE(merge->text(), QStringLiteral("Merge"));
        QVERIFY(merge->shortcut().isEmpty());
        // Neither default nor autoDefault, so Return in a text box never presses Merge;
        // enterAndEscapeStayInTheBox depends on this.
        QVERIFY(!merge->isDefault());
        QVERIFY(!merge->autoDefault());
    }

    void accessibleNamesAndDescriptions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<QString>("description");

        QTest::newRow("Text1") << "Text1" << QAccessible::EditableText << "Paste excel here"
                               << "Spreadsheet rows to merge; the cells of each row are joined";
        QTest::newRow("Text2") << "Text2" << QAccessible::EditableText << "Merged data here"
                               << "Merged rows, one per line; each merge adds to the end";
        QTest::newRow("Command1") << "Command1" << QAccessible::Button << "Merge"
                                  << "Appends the pasted rows, cells joined, to the merged data";
    }

    void accessibleNamesAndDescriptions() {
        QFETCH(QString, name);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, accessibleName);
        QFETCH(QString, description);

        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(
            child<QWidget>(*m_form, name.toLatin1().constData()));
        QVERIFY(control != nullptr);
        QCOMPARE(control->role(), role);
        QCOMPARE(control->text(QAccessible::Name), accessibleName);
        QCOMPARE(control->text(QAccessible::Description), description);

        // Assistive technology presents a top-level "window" role as a window.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_form.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("KAVRO MERGER"));
    }

    void tabOrderAndInitialFocus() {
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(*m_form, "Text1"));

        QStringList order;
        QWidget* widget = child<QWidget>(*m_form, "Text1");
        // Each step skips widgets in the focus chain that take no Tab focus, such as inner parts
        // of the boxes. After three steps the walk must wrap back to Text1.
        for (int step = 0; step < 3; ++step) {
            order << widget->objectName();
            do {
                widget = widget->nextInFocusChain();
            } while (!(widget->focusPolicy() & Qt::TabFocus));
        }
        QCOMPARE(order, QStringList({"Text1", "Text2", "Command1"}));
        QCOMPARE(widget->objectName(), QStringLiteral("Text1"));
    }

    // The keyboard alone reaches every control: Tab types a tab in a box and
    // Ctrl+Tab leaves it; Space presses Merge.
    void keyboardWalksTheTabOrder_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("focused");

        QTest::newRow("on with Ctrl+Tab, Tab on the button")
            << QStringList({"Ctrl+Tab", "Ctrl+Tab", "Tab", "Ctrl+Tab"})
            << QStringList({"Text2", "Command1", "Text1", "Text2"});
        QTest::newRow("back with Ctrl+Shift+Tab or Shift+Tab")
            << QStringList({"Ctrl+Shift+Tab", "Shift+Tab", "Ctrl+Shift+Tab", "Shift+Tab"})
            << QStringList({"Command1", "Text2", "Text1", "Command1"});
    }

    void keyboardWalksTheTabOrder() {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, focused);

        for (qsizetype step = 0; step < keys.size(); ++step) {
            // Only the first key combination of the parsed sequence is used; each string holds a
            // single combination.
            const QKeyCombination key = QKeySequence(keys.at(step))[0];
            // Shift+Tab arrives as Backtab, as X11 and Wayland send it.
            const Qt::Key code =
                key.keyboardModifiers().testFlag(Qt::ShiftModifier) && key.key() == Qt::Key_Tab
                    ? Qt::Key_Backtab
                    : key.key();
            // Keys go to whichever widget holds focus, so each step starts where the last one left
            // focus. In the first row, two Ctrl+Tab presses go Text1 to Text2 to Command1, and a
            // plain Tab on the button moves on to Text1.
            QTest::keyClick(QApplication::focusWidget(), code, key.keyboardModifiers());
            QCOMPARE(QApplication::focusWidget()->objectName(), focused.at(step));
        }
        // Ctrl+Tab and Shift+Tab only move focus and type nothing into either box.
        QVERIFY(textOf(*m_form, "Text1").isEmpty());
        QVERIFY(textOf(*m_form, "Text2").isEmpty());
    }

    void spaceOnMergeMerges() {
        paste(*m_form, "Text1", QStringLiteral("a\tb\n"));
        auto* text1 = child<TextBox>(*m_form, "Text1");
        // The plain Tab types a tab into Text1. The two Ctrl+Tab presses that follow reach the
        // button, and Space clicks it. The expected "ab\n" shows that the last line, which holds
        // only a tab, adds nothing to the merge.
        QTest::keyClick(text1, Qt::Key_Tab);
        QTest::keyClick(text1, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(textOf(*m_form, "Text1"), QStringLiteral("a\tb\n\t"));
        QCOMPARE(textOf(*m_form, "Text2"), QStringLiteral("ab\n"));
    }

    void enterAndEscapeStayInTheBox() {
        QSignalSpy clicks(child<QPushButton>(*m_form, "Command1"), &QPushButton::clicked);
        auto* text1 = child<TextBox>(*m_form, "Text1");

        QTest::keyClicks(text1, QStringLiteral("a"));
        QTest::keyClick(text1, Qt::Key_Return);
        QTest::keyClick(text1, Qt::Key_Enter);
        QTest::keyClick(text1, Qt::Key_Escape);

        QCOMPARE(clicks.count(), 0);
        // Return and Enter each insert a line break, and Escape neither closes the form nor clicks
        // Merge.
        QCOMPARE(textOf(*m_form, "Text1"), QStringLiteral("a\n\n"));
        QVERIFY(m_form->isVisible());
        QVERIFY(textOf(*m_form, "Text2").isEmpty());
    }

    void mergeAppendsAndKeepsHandEdits() {
        paste(*m_form, "Text1", QStringLiteral("a\tb\tc\r\nd\te\r\n"));
        clickMerge(*m_form);
        // Pasted CRLF line breaks are stored as LF in Text1, and the merge drops the tabs:
        // "a\tb\tc\r\n" becomes "abc\n".
        QCOMPARE(textOf(*m_form, "Text2"), QStringLiteral("abc\nde\n"));
        QCOMPARE(textOf(*m_form, "Text1"), QStringLiteral("a\tb\tc\nd\te\n"));

        auto* text2 = child<TextBox>(*m_form, "Text2");
        // Ctrl+End puts the caret at the end, so "mine\n" follows "de\n". The second merge must
        // append after the hand edit and not overwrite it.
        QTest::keyClick(text2, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(text2, QStringLiteral("mine"));
        QTest::keyClick(text2, Qt::Key_Return);

        clickMerge(*m_form);
        QCOMPARE(textOf(*m_form, "Text2"), QStringLiteral("abc\nde\nmine\nabc\nde\n"));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void busyCursorWhileMerging() {
        paste(*m_form, "Text1", QStringLiteral("a\tb\n"));
        std::optional<Qt::CursorShape> during;
        auto* output = child<TextBox>(*m_form, "Text2");
        // The lambda records the override cursor at the moment Text2 changes, which is during the
        // merge. If Text2 never changes, the optional stays empty and the comparison fails.
        connect(output, &QsciScintilla::textChanged, this, [&during] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            during = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
        });

        clickMerge(*m_form);

        QCOMPARE(during, std::optional(Qt::WaitCursor));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void mergeWithEmptySourceChangesNothing() {
        auto* text2 = child<TextBox>(*m_form, "Text2");
        text2->setText("kept");
        // The spy is created after setText, so only changes made by the merge are counted.
        QSignalSpy changes(text2, &QsciScintilla::textChanged);

        clickMerge(*m_form);

        QCOMPARE(textOf(*m_form, "Text2"), QStringLiteral("kept"));
        QCOMPARE(changes.count(), 0);
    }

    void undoTakesBackTheLastMergeOnly() {
        paste(*m_form, "Text1", QStringLiteral("1\t2\n"));
        clickMerge(*m_form);
        auto* text2 = child<TextBox>(*m_form, "Text2");
        QTest::keyClick(text2, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(text2, QStringLiteral("x"));
        clickMerge(*m_form);
        // "12\n" plus the typed "x" plus a second merge of "12\n" gives "12\nx12\n". The first
        // undo removes only that merge, and the second removes the "x".
        QCOMPARE(textOf(*m_form, "Text2"), QStringLiteral("12\nx12\n"));

        text2->setFocus();
        QTest::keySequence(text2, QKeySequence::Undo);
        QCOMPARE(textOf(*m_form, "Text2"), QStringLiteral("12\nx"));
        QTest::keySequence(text2, QKeySequence::Undo);
        QCOMPARE(textOf(*m_form, "Text2"), QStringLiteral("12\n"));
    }

    void failedMergeLeavesBothBoxesAndSaysWhy() {
        // 4000 characters with no tab or line break, so the merged text is as long as the source.
        const QString source(4000, u'x');
        paste(*m_form, "Text1", source);
        child<TextBox>(*m_form, "Text2")->setText("earlier");

        QString shown;
        // A zero-delay timer fires in the next event loop turn. If the merge shows a modal message
        // box, that turn happens inside the box's own loop, where the lambda reads its text and
        // closes it.
        QTimer::singleShot(0, this, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr) {
                shown = box->text();
                box->close();
            }
        });
        {
            // The merged text needs more than this; the texts on their own do not.
            const AllocationLimit limit((source.size() + 7) * sizeof(char) - 2);
            // The limit of (4000 + 7) * 1 - 2 = 4005 bytes holds only until the closing brace, so
            // the checks below run without it.
            clickMerge(*m_form);
        }

        QVERIFY2(shown.contains(QStringLiteral("memory")), qPrintable(shown));
        QCOMPARE(textOf(*m_form, "Text1"), source);
        QCOMPARE(textOf(*m_form, "Text2"), QStringLiteral("earlier"));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    // The merged text fits in memory, but Text2 cannot take it: Text2 stays
    // as it was, and a later merge with memory to spare goes through.
    void mergeThatTheOutputBoxCannotTakeLeavesIt() {
        // kAvailable is a compile-time flag, so this test is skipped as a whole when limits cannot
        // be applied.
        if (!AddressSpaceLimit::kAvailable) {
            QSKIP("the address space cannot be limited under AddressSanitizer");
        }
        std::string rows;
        // Rows of 15 bytes are added until there are at least 64 MiB: 4473925 rows, 67108875
        // bytes.
        while (rows.size() < (std::size_t{64} << 20)) {
            rows += "cell\tcell\tcell\n";
        }
        child<TextBox>(*m_form, "Text1")->setText(rows);
        child<TextBox>(*m_form, "Text2")->setText("earlier\n");

        QString shown;
        QTimer watcher;
        // A repeating 20 ms timer, unlike a single shot, keeps looking until the message box
        // appears during the long merge.
        connect(&watcher, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        watcher.start(20);
        {
            // The merge's own texts take about 3 times the rows, Text2's
            // change about 4 times the merged rows on top of them.
            const AddressSpaceLimit limit(std::size_t{205} << 20);
            // With about 64 MiB of rows, 3 times the rows is about 192 MiB and fits under 205 MiB.
            // The merged rows are 10/15 of that, about 43 MiB, and 4 times them on top goes past
            // the limit.
            clickMerge(*m_form);
        }
        QVERIFY2(shown.contains(QStringLiteral("memory")), qPrintable(shown));
        QCOMPARE(child<TextBox>(*m_form, "Text1")->text(), rows);
        QCOMPARE(child<TextBox>(*m_form, "Text2")->text(), std::string("earlier\n"));

        // With the limit gone, the same merge must go through, appending the rows with tabs
        // removed after "earlier\n".
        clickMerge(*m_form);
        std::string merged = rows;
        std::erase(merged, '\t');
        QCOMPARE(child<TextBox>(*m_form, "Text2")->text(), "earlier\n" + merged);
    }
};

// QTEST_MAIN creates the QApplication that the clipboard, focus and accessibility calls need.
QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
