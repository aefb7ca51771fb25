#pragma once

#include "ClipboardTransfer.h"

#include <QByteArray>

#include <memory>
#include <optional>

class QWindow;

namespace ruvodavedor {

// Where a paste reads the text another program holds on the clipboard, when
// the toolkit's own reading would give up on a slow program.
class ClipboardSource {
public:
    virtual ~ClipboardSource() = default;
    ClipboardSource(const ClipboardSource&) = delete;
    ClipboardSource& operator=(const ClipboardSource&) = delete;

    // Starts reading the clipboard's text; one reading at a time.
    [[nodiscard]] virtual std::unique_ptr<ClipboardTransfer> read() = 0;
    // Starts reading the text another program is dropping on window, as
    // patiently; nullptr leaves that to the toolkit.
    [[nodiscard]] virtual std::unique_ptr<ClipboardTransfer> readDrop(const QWindow& window) {
        Q_UNUSED(window);
        return nullptr;
    }

    // Whether the program the text just dropped was dragged from has gone
    // since, as one that quits midway has; false where that can't be known.
    // For a drop the toolkit has read, which takes a closed pipe for the end.
    [[nodiscard]] virtual bool dropSourceGone() { return false; }

    // Puts UTF-8 text on the clipboard, where the platform serves it better
    // than the toolkit does; false leaves that to the toolkit.
    virtual bool hold(const QByteArray& utf8) {
        Q_UNUSED(utf8);
        return false;
    }
    // The text this program holds on the clipboard through hold(), if it
    // still does; asks the platform whether that is so.
    [[nodiscard]] virtual std::optional<QByteArray> held() { return std::nullopt; }

protected:
    ClipboardSource() = default;
};

} // namespace ruvodavedor
