#pragma once

#include "MergeForm.h"

#include <cstddef>
#include <string>

namespace ruvodavedor::test {

// The button's behaviour as first written down: one position at a time,
// re-reading both boxes and rewriting Text2 at every step. Quadratic, and kept
// only as the model the real merge must agree with.
template <TextUnit Unit> void referenceMerge(MergeForm<Unit>& form) {
    const std::size_t length = form.Text1().text().size();
    for (std::size_t position = 1; position <= length; ++position) {
        std::basic_string<Unit> piece = form.Text1().text().substr(position - 1, 1);
        if (piece == std::basic_string<Unit>(1, kTab<Unit>)) {
            piece.clear();
        }
        form.Text2().setText(form.Text2().text() + piece);
    }
}

} // namespace ruvodavedor::test
