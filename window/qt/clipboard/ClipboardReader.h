#pragma once

#include <QByteArray>

#include <optional>

class QMimeData;
class QWidget;

namespace ruvodavedor {

class ClipboardSource;

// The text a paste takes from the clipboard, waited for as long as the
// program holding it is there and the user does not give up: the busy cursor
// shows at once, and a dialog that can cancel the wait when it takes more than
// a moment. The text comes whole or not at all; when it cannot be had, a
// message says why.
class ClipboardReader {
public:
    // Makes the platform's reading ready before the first paste, while
    // nothing waits for it.
    static void follow();

    // The clipboard's text as UTF-8 with a leading U+FEFF kept, or nothing
    // when there is nothing to paste; box is where the paste goes.
    [[nodiscard]] static std::optional<QByteArray> readText(QWidget& box);
    // The same, read from source: the program's own copies aside, the text
    // comes this way.
    [[nodiscard]] static std::optional<QByteArray> readText(QWidget& box, ClipboardSource& source);

    // The text another program drops on box, offered as `offered`, waited
    // for as a paste is where the platform can; nothing when it cannot be
    // had, and a message has said why.
    [[nodiscard]] static std::optional<QByteArray> readDrop(QWidget& box, const QMimeData& offered);

    // Puts text copied from a box on the clipboard, served the platform's
    // best way.
    static void give(QByteArray utf8);

    // Says that a paste into box found no memory for its text.
    static void tellNoMemory(QWidget& box);
};

} // namespace ruvodavedor
