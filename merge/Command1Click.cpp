#include "Command1Click.h"

#include "MergeError.h"
#include "TabStrip.h"

#include <cstddef>
#include <new>
#include <string>

namespace ruvodavedor {
namespace {

template <TextUnit Unit> void mergeInto(EditBox<Unit>& source, EditBox<Unit>& output) {
    const typename EditBox<Unit>::Text sourceText = source.text();
    if (sourceText.empty()) {
        return;
    }
    // The result is built in the copy of Text2's text that reading it gave,
    // apart from both boxes, so that a failure part way through leaves Text2
    // exactly as it was; the earlier text is not copied a second time.
    typename EditBox<Unit>::Text merged = output.text();
    const std::size_t earlier = merged.size();
    if (sourceText.size() > merged.max_size() - earlier) {
        throw std::length_error("merged text too long");
    }
    // Growing the string fills the new room before the strip writes it; a
    // string has no other way to take text written in place.
    merged.resize(earlier + sourceText.size());
    merged.resize(earlier + copyWithoutTabs<Unit>(sourceText, merged.data() + earlier));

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
