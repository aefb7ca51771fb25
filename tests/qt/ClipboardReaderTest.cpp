// The wait for a clipboard owner as the user meets it: the busy cursor, the
// dialog that can end the wait, and the message when the text cannot be had,
// with owners of the test's own that answer when and how they are told.
#include "ClipboardReader.h"
#include "ClipboardSource.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

using ruvodavedor::ClipboardReader;
using ruvodavedor::ClipboardSource;
using ruvodavedor::ClipboardTransfer;
using Outcome = ClipboardTransfer::Outcome;

Q_DECLARE_METATYPE(Outcome)

// Under AddressSanitizer, a request for more memory than there is fails as it
// does elsewhere, rather than ending the test.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

// Ends after a given time: with the bytes of a format, or another outcome.
// The first half of the bytes arrives halfway, the rest at the end, each
// written into the room the transfer makes for it, which is asked for as
// `room` bytes where that is more.
class TimedTransfer final : public ClipboardTransfer {
public:
    TimedTransfer(int afterMs, Outcome ending, int format, QByteArray bytes, qsizetype room)
        : m_room(room) {
        const qsizetype half = bytes.size() / 2;
        QTimer::singleShot(afterMs / 2, this, [this, bytes, half] { arrive(bytes.first(half)); });
        QTimer::singleShot(afterMs, this, [this, ending, format, bytes, half] {
            if (ending == Outcome::Done && arrive(bytes.sliced(half))) {
                finishWithKept(format);
            } else {
                finish(ending);
            }
        });
    }

private:
    bool arrive(const QByteArray& part) {
        if (outcome() != Outcome::Pending) {
            return false;
        }
        char* into = room(std::max(part.size(), m_room));
        if (into == nullptr) {
            return false;
        }
        std::copy(part.begin(), part.end(), into);
        keep(part.size());
        addReceived(part.size());
        return true;
    }

    qsizetype m_room;
};

struct TimedSource final : ClipboardSource {
    int afterMs = 0;
    Outcome outcome = Outcome::Done;
    int format = 0;
    QByteArray bytes;
    qsizetype room = 0;
    Outcome last = Outcome::Pending; // how the last transfer ended

    std::unique_ptr<ClipboardTransfer> read() override {
        auto transfer = std::make_unique<TimedTransfer>(afterMs, outcome, format, bytes, room);
        QObject::connect(transfer.get(), &ClipboardTransfer::finished, transfer.get(),
                         [this, raw = transfer.get()] { last = raw->outcome(); });
        return transfer;
    }
};

// The "Pasting" dialog, while it shows.
QProgressDialog* waitingDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(widget);
            dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// What the user sees while the paste runs: the modal windows that show up and
// the cursor meanwhile. Answers a message with OK, and the waiting dialog as
// told, if at all.
struct Watcher {
    enum class Answer { None, Escape, EscapeInWindow, Reject, Close, CloseWindow };

    QString dialogTitle;
    QString dialogLabel;
    QString message;
    bool busyWhileWaiting = false;
    Answer answer = Answer::None;
    QTimer timer;

    Watcher() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { look(); });
        timer.start();
    }

    void look() {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (cursor != nullptr && cursor->shape() == Qt::WaitCursor) {
            busyWhileWaiting = true;
        }
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            box->accept();
        } else if (QProgressDialog* dialog = waitingDialog()) {
            dialogTitle = dialog->windowTitle();
            dialogLabel = dialog->labelText();
            switch (answer) {
            case Answer::None:
                break;
            case Answer::Escape:
                // Keys reach the dialog once it is the active window.
                if (dialog->isActiveWindow()) {
                    QTest::keyClick(dialog, Qt::Key_Escape);
                }
                break;
            case Answer::EscapeInWindow:
                QTest::keyClick(dialog->parentWidget()->windowHandle(), Qt::Key_Escape);
                break;
            case Answer::Reject:
                // As the dialog's own key handling does, where Escape
                // reaches it before its shortcut does.
                dialog->reject();
                break;
            case Answer::Close:
                dialog->close();
                break;
            case Answer::CloseWindow:
                dialog->parentWidget()->close();
                break;
            }
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(Watcher::Answer)

class ClipboardReaderTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(QStringLiteral("KAVRO MERGER"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void tellsWhyNothingWasPasted_data() {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<QString>("message");
        const QString gone = QStringLiteral("closed before it handed over all of the text");
        const QString refused = QStringLiteral("did not hand over the text");
        QTest::newRow("empty clipboard") << Outcome::Empty << 0 << QStringLiteral("is empty");
        QTest::newRow("no text offered") << Outcome::NotText << 0 << QStringLiteral("no text");
        QTest::newRow("owner gone at once") << Outcome::OwnerGone << 0 << gone;
        QTest::newRow("owner gone after a wait") << Outcome::OwnerGone << 800 << gone;
        QTest::newRow("refused at once") << Outcome::Refused << 0 << refused;
        QTest::newRow("refused after a wait") << Outcome::Refused << 800 << refused;
    }
    void tellsWhyNothingWasPasted() {
        QFETCH(Outcome, outcome);
        QFETCH(int, afterMs);
        QFETCH(QString, message);
        TimedSource source;
        source.outcome = outcome;
        source.afterMs = afterMs;
        const Watcher watcher;
        QCOMPARE(ClipboardReader::readText(*m_window, source), std::nullopt);
        QVERIFY2(watcher.message.contains(message), qPrintable(watcher.message));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // A text larger than memory ends the paste with a message, and the next
    // paste works.
    void textBeyondMemoryIsRefused() {
        TimedSource source;
        source.afterMs = 800;
        source.bytes = QByteArrayLiteral("row\n");
        source.room = qsizetype{1} << 50;
        Watcher watcher;
        QCOMPARE(ClipboardReader::readText(*m_window, source), std::nullopt);
        QCOMPARE(source.last, Outcome::NoMemory);
        QVERIFY2(watcher.message.contains(QStringLiteral("memory")), qPrintable(watcher.message));

        source.room = 0;
        watcher.message.clear();
        QCOMPARE(ClipboardReader::readText(*m_window, source), source.bytes);
        QCOMPARE(watcher.message, QString());
    }

    // A text arriving in many parts comes whole and in order, however its
    // room grows.
    void partsArriveInOrder() {
        QByteArray text;
        for (int row = 0; row < 200'000; ++row) {
            text += QByteArray::number(row) + "\t" + QByteArray::number(row * 7) + "\n";
        }
        struct PartsTransfer final : ClipboardTransfer {
            explicit PartsTransfer(const QByteArray& text) {
                for (qsizetype at = 0; at < text.size(); at += 4093) {
                    const QByteArray part =
                        text.sliced(at, std::min<qsizetype>(4093, text.size() - at));
                    std::copy(part.begin(), part.end(), room(part.size()));
                    keep(part.size());
                }
                finishWithKept(0);
            }
        };
        struct PartsSource final : ClipboardSource {
            QByteArray text;
            std::unique_ptr<ClipboardTransfer> read() override {
                return std::make_unique<PartsTransfer>(text);
            }
        } source;
        source.text = text;
        QCOMPARE(ClipboardReader::readText(*m_window, source), text);
    }

    // The text comes whole, however long the owner takes, with the busy
    // cursor on meanwhile; after a moment a dialog offers to stop waiting.
    void waitsForASlowOwner_data() {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("at once") << 0 << false;
        QTest::newRow("within a moment") << 100 << false;
        QTest::newRow("after 2 s") << 2000 << true;
    }
    void waitsForASlowOwner() {
        QFETCH(int, afterMs);
        QFETCH(bool, dialog);
        TimedSource source;
        source.afterMs = afterMs;
        source.bytes = QByteArrayLiteral("\xEF\xBB\xBF"
                                         "a\tb\r\nc\td\n");
        const Watcher watcher;
        QCOMPARE(ClipboardReader::readText(*m_window, source), source.bytes);
        QCOMPARE(watcher.message, QString());
        QCOMPARE(watcher.dialogTitle, dialog ? QStringLiteral("Pasting") : QString());
        if (dialog) {
            QVERIFY(watcher.busyWhileWaiting);
            QVERIFY2(watcher.dialogLabel.contains(QStringLiteral("received so far")),
                     qPrintable(watcher.dialogLabel));
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // However the dialog goes away, the wait ends with it, and nothing is
    // pasted.
    void dismissingTheDialogEndsTheWait_data() {
        QTest::addColumn<Watcher::Answer>("answer");
        QTest::newRow("Escape") << Watcher::Answer::Escape;
        QTest::newRow("Escape in the window") << Watcher::Answer::EscapeInWindow;
        QTest::newRow("rejected") << Watcher::Answer::Reject;
        QTest::newRow("closed") << Watcher::Answer::Close;
        QTest::newRow("window closed") << Watcher::Answer::CloseWindow;
    }
    void dismissingTheDialogEndsTheWait() {
        QFETCH(Watcher::Answer, answer);
        TimedSource source;
        source.afterMs = 60'000;
        source.bytes = QByteArrayLiteral("never\n");
        Watcher watcher;
        watcher.answer = answer;
        QCOMPARE(ClipboardReader::readText(*m_window, source), std::nullopt);
        QCOMPARE(source.last, Outcome::Cancelled);
        QCOMPARE(watcher.dialogTitle, QStringLiteral("Pasting"));
        QCOMPARE(watcher.message, QString());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Clicks and keys made while a paste waits, into the window or its
    // waiting dialog, act once the text is in, in the order they came.
    void whatTheUserDoesActsAfterThePaste() {
        auto* edit = new QLineEdit(m_window.get());
        auto* button = new QPushButton(QStringLiteral("Merge"), m_window.get());
        edit->setGeometry(10, 10, 200, 30);
        // As a toolbar's button: keys stay with the edit.
        button->setFocusPolicy(Qt::NoFocus);
        edit->show();
        button->show();
        button->setGeometry(10, 60, 100, 30);
        edit->setFocus();
        QWindow* window = m_window->windowHandle();
        const QPoint onButton = button->geometry().center();

        bool returned = false;
        QStringList clicks;
        connect(button, &QPushButton::clicked, [&] {
            clicks << (returned ? QStringLiteral("after: ") : QStringLiteral("during: ")) +
                          edit->text();
        });
        TimedSource source;
        source.afterMs = 1500;
        source.bytes = QByteArrayLiteral("rows\n");
        const Watcher watcher;
        // Before the dialog shows, then while it shows (keys typed into
        // the dialog, which has the focus, and into the window).
        QTimer::singleShot(100, [&] {
            QTest::keyClick(window, Qt::Key_A);
            QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
            QTest::keyClick(window, Qt::Key_B);
        });
        QTimer::singleShot(1000, [&] {
            QProgressDialog* dialog = waitingDialog();
            QVERIFY(dialog != nullptr);
            QTest::keyClick(dialog->windowHandle(), Qt::Key_C);
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Space);
            QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
            QTest::keyClick(window, Qt::Key_D);
        });
        QCOMPARE(ClipboardReader::readText(*m_window, source), source.bytes);
        returned = true;
        QCOMPARE(watcher.dialogTitle, QStringLiteral("Pasting"));
        QCOMPARE(source.last, Outcome::Done);
        QTRY_COMPARE(edit->text(), QStringLiteral("abc d"));
        QCOMPARE(clicks, QStringList({QStringLiteral("after: a"), QStringLiteral("after: abc ")}));
    }

    // Each format's bytes become the box's UTF-8: UTF-8 as it is, a leading
    // U+FEFF kept and malformed bytes mended; ISO 8859-1 converted.
    void readsEachFormat_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("text/plain;charset=utf-8") << 0
                                                  << QByteArray("\xEF\xBB\xBF"
                                                                "caf\xC3\xA9")
                                                  << QByteArray("\xEF\xBB\xBF"
                                                                "caf\xC3\xA9");
        QTest::newRow("UTF8_STRING, malformed") << 1
                                                << QByteArray("a\xFF"
                                                              "b")
                                                << QByteArray("a\xEF\xBF\xBD"
                                                              "b");
        QTest::newRow("STRING") << 3 << QByteArray("caf\xE9") << QByteArray("caf\xC3\xA9");
    }
    void readsEachFormat() {
        QFETCH(int, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, utf8);
        TimedSource source;
        source.format = format;
        source.bytes = bytes;
        QCOMPARE(ClipboardReader::readText(*m_window, source), utf8);
    }

    void prefersUtf8Text() {
        using T = ClipboardTransfer;
        QCOMPARE(T::preferredFormat({"image/png"}), -1);
        QCOMPARE(T::formatName(T::preferredFormat(
                     {"STRING", "text/plain", "UTF8_STRING", "text/plain;charset=utf-8"})),
                 "text/plain;charset=utf-8");
        QCOMPARE(T::formatName(T::preferredFormat({"TARGETS", "STRING", "UTF8_STRING"})),
                 "UTF8_STRING");
        QCOMPARE(T::formatName(T::preferredFormat({"STRING"})), "STRING");
    }

private:
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(ClipboardReaderTest)
#include "ClipboardReaderTest.moc"
