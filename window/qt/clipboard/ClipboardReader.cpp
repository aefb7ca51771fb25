#include "ClipboardReader.h"

#include "BusyCursor.h"
#include "ClipboardSource.h"
#include "InputHold.h"
#include "LastFrame.h"
#include "Utf8MimeData.h"
#ifdef RUVODAVEDOR_WITH_WAYLAND_CLIPBOARD
#include "WaylandClipboard.h"
#endif
#ifdef RUVODAVEDOR_WITH_XCB
#include "X11Clipboard.h"
#endif

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <memory>
#include <utility>

namespace ruvodavedor {
namespace {

using namespace std::chrono_literals;

// Most programs hand their text over at once; a dialog that flashes up for
// them would only distract.
constexpr auto kQuietWait = 400ms;

// Made for the platform on first use, and let go of with the application,
// while its display connection is still open.
ClipboardSource* g_source = nullptr;
bool g_sourceMade = false;

void releaseSource() {
    delete g_source;
    g_source = nullptr;
    g_sourceMade = false;
}

std::unique_ptr<ClipboardSource> makeSource() {
    const QString platform = QGuiApplication::platformName();
#ifdef RUVODAVEDOR_WITH_WAYLAND_CLIPBOARD
    if (platform.startsWith(QLatin1String("wayland"))) {
        std::unique_ptr<WaylandClipboard> clipboard = WaylandClipboard::create();
#ifdef RUVODAVEDOR_WITH_XCB
        if (clipboard) {
            clipboard->bridgeThrough([] { return X11Clipboard::create(); });
        }
#endif
        return clipboard;
    }
#endif
#ifdef RUVODAVEDOR_WITH_XCB
    if (platform == QLatin1String("xcb")) {
        return X11Clipboard::create();
    }
#endif
    return nullptr;
}

ClipboardSource* platformSource() {
    if (!g_sourceMade && QCoreApplication::instance() != nullptr) {
        g_sourceMade = true;
        g_source = makeSource().release();
        qAddPostRoutine(releaseSource);
    }
    return g_source;
}

// What is being taken in: a paste, or a drop from another program.
enum class Taking { Paste, Drop };

QString receivedSoFar(Taking taking, qint64 bytes) {
    const QString waiting =
        taking == Taking::Paste
            ? QObject::tr("Waiting for the program you copied from to hand over the text.")
            : QObject::tr("Waiting for the program you dragged from to hand over the text.");
    if (bytes == 0) {
        return waiting;
    }
    return waiting + QLatin1Char('\n') +
           QObject::tr("%1 received so far.").arg(QLocale().formattedDataSize(bytes));
}

void waitFor(QWidget& box, ClipboardTransfer& transfer, InputHold& hold, Taking taking) {
    QEventLoop loop;
    QObject::connect(&transfer, &ClipboardTransfer::finished, &loop, &QEventLoop::quit);
    // The window still repaints meanwhile; what the user does waits in the
    // hold, and in the toolkit's queue where the platform keeps it there.
    QTimer::singleShot(kQuietWait, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (transfer.outcome() != ClipboardTransfer::Outcome::Pending) {
        return;
    }
    // The window was closed meanwhile: the paste has nowhere to go.
    if (!box.window()->isVisible()) {
        transfer.cancel();
        return;
    }

    QProgressDialog dialog(box.window());
    dialog.setWindowTitle(taking == Taking::Paste ? QObject::tr("Pasting")
                                                  : QObject::tr("Dropping"));
    dialog.setLabelText(receivedSoFar(taking, transfer.received()));
    dialog.setRange(0, 0);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    // Not modal: a modal dialog's window would have the toolkit throw away
    // the clicks on the window behind it, which the hold keeps. Only Escape
    // and a click reach its Cancel, which takes no focus: keys typed into
    // the dialog are the window's.
    dialog.setWindowModality(Qt::NonModal);
    // (Its own button: a second one would bring a second Escape shortcut,
    // and two shortcuts for one key act on neither.)
    if (auto* cancel = dialog.findChild<QPushButton*>()) {
        cancel->setFocusPolicy(Qt::NoFocus);
    }
    QObject::connect(
        &transfer, &ClipboardTransfer::progressed, &dialog,
        [&dialog, taking](qint64 bytes) { dialog.setLabelText(receivedSoFar(taking, bytes)); });
    // Escape, the Cancel button and closing the dialog all end the wait.
    // Escape says so through the dialog's shortcut, but where the key reaches
    // the dialog before that (the dialog not yet the active window), the
    // dialog rejects itself and goes without a word: that ends it too.
    QObject::connect(&dialog, &QProgressDialog::canceled, &transfer, &ClipboardTransfer::cancel);
    QObject::connect(&dialog, &QDialog::rejected, &transfer, &ClipboardTransfer::cancel);
    dialog.show();
    hold.dialogShown(dialog);
    loop.exec();
    // It was drawing what came in until a moment ago.
    waitForLastFrame(dialog);
}

// What the user is told when the text cannot be had, for each way of taking it.
struct Failures {
    QString empty;
    QString notText;
    QString ownerGone;
    QString refused;
    QString noMemory;
};

Failures failuresOf(Taking taking) {
    if (taking == Taking::Drop) {
        const QString noText =
            QObject::tr("Nothing was dropped: the program you dragged from offers no text.");
        return {noText, noText,
                QObject::tr("Nothing was dropped: the program you dragged from closed before it "
                            "handed over all of the text.\n\nDrag the text again."),
                QObject::tr("Nothing was dropped: the program you dragged from did not hand over "
                            "the text.\n\nDrag the text again."),
                QObject::tr("Nothing was dropped: the text is larger than the memory there is to "
                            "hold it.")};
    }
    return {QObject::tr("The clipboard is empty, so there is nothing to paste."),
            QObject::tr("The clipboard holds no text, so there is nothing to paste."),
            QObject::tr("Nothing was pasted: the program you copied from closed before it "
                        "handed over all of the text.\n\nCopy the text again, then paste it."),
            QObject::tr("Nothing was pasted: the program you copied from did not hand over "
                        "the text.\n\nCopy the text again, then paste it."),
            QObject::tr("Nothing was pasted: the text is larger than the memory there is to "
                        "hold it.")};
}

QString failureText(ClipboardTransfer::Outcome outcome, Taking taking) {
    using Outcome = ClipboardTransfer::Outcome;
    Failures failures = failuresOf(taking);
    switch (outcome) {
    case Outcome::Empty:
        return std::move(failures.empty);
    case Outcome::NotText:
        return std::move(failures.notText);
    case Outcome::OwnerGone:
        return std::move(failures.ownerGone);
    case Outcome::Refused:
        return std::move(failures.refused);
    case Outcome::NoMemory:
        return std::move(failures.noMemory);
    case Outcome::Pending:
    case Outcome::Done:
    case Outcome::Cancelled:
        break;
    }
    return {};
}

void tell(QWidget& box, ClipboardTransfer::Outcome outcome, Taking taking = Taking::Paste) {
    if (const QString failure = failureText(outcome, taking); !failure.isEmpty()) {
        QMessageBox::warning(box.window(), box.window()->windowTitle(), failure);
    }
}

// The text a transfer brings, waited for with the dialog, or nothing when it
// cannot be had and a message has said why.
std::optional<QByteArray> take(QWidget& box, std::unique_ptr<ClipboardTransfer> transfer,
                               Taking taking) {
    const QPointer<QWidget> target(&box);
    ClipboardTransfer::Outcome outcome = ClipboardTransfer::Outcome::Pending;
    QByteArray text;
    // Kept until a message about the paste has gone too, which would
    // otherwise have the toolkit throw away what is let go of meanwhile.
    std::optional<InputHold> hold;
    {
        const BusyCursor busy;
        if (transfer->outcome() == ClipboardTransfer::Outcome::Pending) {
            hold.emplace(box, [raw = transfer.get()] { raw->cancel(); });
            waitFor(box, *transfer, *hold, taking);
            hold->dropCancel();
        }
        outcome = transfer->outcome();
        text = transfer->utf8();
        transfer.reset();
    }
    if (target.isNull()) {
        return std::nullopt;
    }
    // An owner that offers text and hands over none has failed to: pasted,
    // nothing would only take the selection away.
    if (outcome == ClipboardTransfer::Outcome::Done && text.isEmpty()) {
        outcome = ClipboardTransfer::Outcome::Refused;
    }
    if (outcome == ClipboardTransfer::Outcome::Done) {
        return text;
    }
    tell(box, outcome, taking);
    return std::nullopt;
}

} // namespace

void ClipboardReader::follow() {
    platformSource();
}

void ClipboardReader::give(QByteArray utf8) {
    ClipboardSource* source = platformSource();
    if (source == nullptr || !source->hold(utf8)) {
        QGuiApplication::clipboard()->setMimeData(new Utf8MimeData(std::move(utf8)));
    }
}

std::optional<QByteArray> ClipboardReader::readText(QWidget& box) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ClipboardSource* source = platformSource();
    if (source != nullptr) {
        if (std::optional<QByteArray> held = source->held()) {
            return held;
        }
    }
    // The program's own copies are at hand without asking anyone.
    if (source == nullptr || clipboard->ownsClipboard()) {
        const QMimeData* data = clipboard->mimeData();
        if (data == nullptr || !Utf8MimeData::offersText(*data)) {
            return std::nullopt;
        }
        return Utf8MimeData::utf8Of(*data);
    }
    return readText(box, *source);
}

std::optional<QByteArray> ClipboardReader::readText(QWidget& box, ClipboardSource& source) {
    return take(box, source.read(), Taking::Paste);
}

std::optional<QByteArray> ClipboardReader::readDrop(QWidget& box, const QMimeData& offered) {
    ClipboardSource* source = platformSource();
    if (std::unique_ptr<ClipboardTransfer> transfer =
            source != nullptr && box.window()->windowHandle() != nullptr
                ? source->readDrop(*box.window()->windowHandle())
                : nullptr) {
        return take(box, std::move(transfer), Taking::Drop);
    }
    // The toolkit's own reading hands back nothing for a program that was
    // silent too long: that is no text, not an empty one.
    QByteArray text = Utf8MimeData::utf8Of(offered);
    if (text.isEmpty()) {
        tell(box, ClipboardTransfer::Outcome::Refused, Taking::Drop);
        return std::nullopt;
    }
    // It also takes the pipe's closing for the end of the text when the
    // program quit midway.
    if (source != nullptr && source->dropSourceGone()) {
        tell(box, ClipboardTransfer::Outcome::OwnerGone, Taking::Drop);
        return std::nullopt;
    }
    return text;
}

void ClipboardReader::tellNoMemory(QWidget& box) {
    tell(box, ClipboardTransfer::Outcome::NoMemory);
}

} // namespace ruvodavedor
