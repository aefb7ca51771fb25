#include "Command1Click.h"

#include "MergeError.h"
#include "TabStrip.h"

#include <array>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace ruvodavedor {
namespace {

void mergeInto(EditBox& source, EditBox& output) {
    const std::u16string sourceText = source.text();
    if (sourceText.empty()) {
        return;
    }
    // The result is built in the copy of Text2's text that reading it gave,
    // apart from both boxes, so that a failure part way through leaves Text2
    // exactly as it was; the earlier text is not copied a second time.
    std::u16string merged = output.text();
    const std::size_t earlier = merged.size();
    if (sourceText.size() > merged.max_size() - earlier) {
        throw std::length_error("merged text too long");
    }
    merged.reserve(earlier + sourceText.size());
    // Appended through a small buffer: growing the string first would fill
    // all of the new room with zeros before it is written.
    std::array<char16_t, 4096> piece{};
    const std::u16string_view rest(sourceText);
    for (std::size_t at = 0; at < rest.size(); at += piece.size()) {
        merged.append(piece.data(), copyWithoutTabs(rest.substr(at, piece.size()), piece.data()));
    }

    output.setText(merged);
}

} // namespace

void Command1_Click(MergeForm& form) {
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

} // namespace ruvodavedor
