#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <string_view>
#include <vector>

namespace ruvodavedor {

// One reading of the clipboard's text from the program that holds it, which
// may take its time: the text arrives over the event loop, and the transfer
// says when it has all of it, or why it never will.
class ClipboardTransfer : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Pending,
        Done,      // all of the text has arrived
        Cancelled, // the user stopped waiting
        Empty,     // nothing is on the clipboard
        NotText,   // what is there is no text
        OwnerGone, // the program holding it went away before handing all of it over
        Refused,   // the program holding it would not hand it over
        NoMemory,  // the text is more than memory can hold
    };

    ~ClipboardTransfer() override;
    ClipboardTransfer(const ClipboardTransfer&) = delete;
    ClipboardTransfer& operator=(const ClipboardTransfer&) = delete;

    [[nodiscard]] Outcome outcome() const { return m_outcome; }
    // The text as UTF-8 once Done; a leading U+FEFF kept, a malformed
    // sequence made U+FFFD.
    [[nodiscard]] const QByteArray& utf8() const { return m_utf8; }
    [[nodiscard]] qint64 received() const { return m_receivedBytes; }

    // Stops waiting; the outcome becomes Cancelled unless it is already known.
    void cancel();

    // The text formats a clipboard owner may offer, best first, as X11 and
    // Wayland name them; the index of the best one offered, or -1.
    [[nodiscard]] static int preferredFormat(const std::vector<std::string>& offered);
    [[nodiscard]] static const char* formatName(int format);

signals:
    void progressed(qint64 received);
    void finished();

protected:
    ClipboardTransfer() = default;

    void addReceived(qint64 bytes);
    void finish(Outcome outcome);
    // Finishes with the bytes of the given format as the text.
    void finishWith(int format, QByteArray bytes);

    // Room for `bytes` more at the end of the text received so far, for the
    // reading to write into and then `keep`; nullptr when memory has run out,
    // and the transfer has then finished. The room grows ahead of the text,
    // so what has arrived is never copied on the way: its pages move to a
    // larger place as they are.
    [[nodiscard]] char* room(qsizetype bytes);
    // Adds the first `bytes` of that room to the text; addReceived tells.
    void keep(qsizetype bytes);
    // Finishes with the text kept so far, in the given format.
    void finishWithKept(int format);

private:
    // Lets go of whatever the reading holds; called once, when it ends.
    virtual void stop() {}

    Outcome m_outcome = Outcome::Pending;
    QByteArray m_received;
    qsizetype m_keptSize = 0;
    QByteArray m_utf8;
    qint64 m_receivedBytes = 0;
};

} // namespace ruvodavedor
