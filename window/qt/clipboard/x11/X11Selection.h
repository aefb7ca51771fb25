#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace ruvodavedor {

// Text the program puts on the X11 clipboard itself, served from the bytes the
// box copied, by a thread of its own over a connection of its own. The
// toolkit serves from the window's thread, and a reader of a whole sheet took
// almost three times as long as from a program that does nothing else. Here
// each reader is answered at once, a long text in parts as large as the
// server takes, and the window goes on meanwhile. The toolkit's own reading
// of the clipboard, which holds the window's thread until the owner answers,
// is served like any other reader's.
class X11Selection {
public:
    // Null where no X server answers at DISPLAY.
    [[nodiscard]] static std::unique_ptr<X11Selection> create();
    // Hands the text to a clipboard manager first, where one runs and the
    // program still holds the clipboard, so that it outlives the program.
    ~X11Selection();
    X11Selection(const X11Selection&) = delete;
    X11Selection& operator=(const X11Selection&) = delete;

    // Takes the clipboard with the text; false where the server did not
    // give it to the program.
    bool hold(const QByteArray& utf8);
    // The text the program holds on the clipboard, if it still does.
    [[nodiscard]] std::optional<QByteArray> held();

private:
    enum Atom {
        kClipboard,
        kTargets,
        kTimestamp,
        kMultiple,
        kIncr,
        kAtomPair,
        kUtf8String,
        kPlainUtf8,
        kPlain,
        kText,
        kManager,
        kSaveTargets,
        kTimeProperty,
        kStop,
        kAtomCount
    };
    struct Transfer;
    using TransferKey = std::pair<xcb_window_t, xcb_atom_t>;

    X11Selection(xcb_connection_t* connection, xcb_window_t window);

    // The window that holds a selection now, or none.
    [[nodiscard]] xcb_window_t ownerOf(Atom selection);
    void run();
    void takeClipboard(xcb_timestamp_t time);
    void lost(const xcb_selection_clear_event_t& clear);
    void answer(const xcb_selection_request_event_t& request);
    bool convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                 const QByteArray& text, xcb_timestamp_t since, bool nested = false);
    bool convertEach(xcb_window_t requestor, xcb_atom_t property, const QByteArray& text,
                     xcb_timestamp_t since);
    void sendText(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                  const QByteArray& text, bool latin1);
    void sendPart(const TransferKey& key);
    void forget(xcb_window_t requestor, bool gone);

    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    std::array<xcb_atom_t, kAtomCount> m_atoms{};
    // The largest part a property takes in one request.
    std::size_t m_part = 0;

    // Shared by the window's thread and the serving one.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QByteArray> m_asked;
    std::uint64_t m_asks = 0;
    std::uint64_t m_answers = 0;
    bool m_taken = false;
    QByteArray m_text;
    bool m_holding = false;
    xcb_timestamp_t m_heldSince = XCB_CURRENT_TIME;
    bool m_saved = false;
    bool m_serving = true;

    // The serving thread's own: long texts going out in parts.
    std::map<TransferKey, Transfer> m_transfers;
    std::thread m_thread;
};

} // namespace ruvodavedor
