#include "Command1Click.h"

#include "MergeError.h"
#include "TabStrip.h"

#include <algorithm>
#include <cstddef>
#include <memory>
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
    const std::u16string earlier = output.text();

    // The result is built apart from both boxes so that a failure part way
    // through leaves Text2 exactly as it was.
    if (sourceText.size() > std::u16string_view().max_size() - earlier.size()) {
        throw std::length_error("merged text too long");
    }
    const std::size_t capacity = earlier.size() + sourceText.size();
    const auto merged = std::make_unique_for_overwrite<char16_t[]>(capacity);
    std::copy(earlier.begin(), earlier.end(), merged.get());
    const std::size_t appended = copyWithoutTabs(sourceText, merged.get() + earlier.size());

    output.setText(std::u16string_view(merged.get(), earlier.size() + appended));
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
