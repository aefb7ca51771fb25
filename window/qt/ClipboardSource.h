#pragma once

#include "ClipboardTransfer.h"

#include <memory>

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

protected:
    ClipboardSource() = default;
};

} // namespace ruvodavedor
