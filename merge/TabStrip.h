#pragma once

#include <cstddef>
#include <string_view>

namespace ruvodavedor {

inline constexpr char16_t kTab = u'\t';

// Copies source to out, leaving out every U+0009, and returns the number of
// code units written. out must have room for source.size() units and must not
// overlap source.
std::size_t copyWithoutTabs(std::u16string_view source, char16_t* out) noexcept;

// The same without processor-specific instructions: what other processors
// run, kept callable so that it is tested everywhere.
std::size_t copyWithoutTabsPortable(std::u16string_view source, char16_t* out) noexcept;

} // namespace ruvodavedor
