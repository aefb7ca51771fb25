#include "Command1Click.h"

#include "MergeError.h"
#include "TabStrip.h"

#include <new>
#include <string>

namespace ruvodavedor {
namespace {

template <TextUnit Unit> void mergeInto(EditBox<Unit>& source, EditBox<Unit>& output) {
    using Text = typename EditBox<Unit>::Text;
    // Stripped in the copy that reading the source gave: a text of a whole
    // sheet's rows takes fresh memory, and fresh memory costs more to touch
    // the first time than the strip costs.
    Text piece = source.text();
    if (piece.empty()) {
        return;
    }
    piece.resize(copyWithoutTabs<Unit>(piece, piece.data()));
    // The result is built apart from both boxes, so that a failure part way
    // through leaves Text2 exactly as it was: in the copy of Text2's text
    // that reading it gave, or in the stripped source itself where Text2 is
    // empty.
    Text merged = output.text();
    if (merged.empty()) {
        merged.swap(piece);
    } else {
        if (piece.size() > merged.max_size() - merged.size()) {
            throw std::length_error("merged text too long");
        }
        merged.reserve(merged.size() + piece.size());
        merged.append(piece);
        // Let go before Text2 is written: the box may need as much again.
        Text().swap(piece);
    }
    output.setText(merged);
}

} // namespace

template <TextUnit Unit> void Command1_Click(MergeForm<Unit>& form) {
    try {
        mergeInto(form.Text1(), form.Text2());
    } catch (const MergeError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw MergeError("There is not enough memory to merge this text.");
    } catch (const std::length_error&) {
        throw MergeError("The merged text would be longer than a text box can hold.");
    } catch (const std::exception& error) {
        throw MergeError(std::string("The merge failed: ") + error.what());
    }
}

template void Command1_Click(MergeForm<char>& form);
template void Command1_Click(MergeForm<char16_t>& form);

} // namespace ruvodavedor
