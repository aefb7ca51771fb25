#pragma once

#include "TextUnit.h"

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ruvodavedor {

// Copies source to out, leaving out every tab, and returns the number of
// units written. out must have room for source.size() units; it may be
// source.data() itself, stripping in place, but must not overlap source
// otherwise. An output too large for the caches goes straight to memory,
// past them, as a large memcpy does; the text is then in memory, not in the
// caches, when this returns.
template <TextUnit Unit>
std::size_t copyWithoutTabs(std::type_identity_t<std::basic_string_view<Unit>> source,
                            Unit* out) noexcept;

// A way of stripping, with the same contract as copyWithoutTabs.
template <TextUnit Unit>
using TabStripper = std::size_t (*)(std::basic_string_view<Unit> source, Unit* out) noexcept;

// Every way of stripping this processor can run: the one copyWithoutTabs uses
// first and the portable one, what other processors run, last. Tests try
// each; the portable one is kept callable so that it is tested everywhere.
template <TextUnit Unit> std::vector<TabStripper<Unit>> tabStrippersForThisProcessor();

extern template std::size_t copyWithoutTabs<char>(std::string_view, char*) noexcept;
extern template std::size_t copyWithoutTabs<char16_t>(std::u16string_view, char16_t*) noexcept;
extern template std::vector<TabStripper<char>> tabStrippersForThisProcessor();
extern template std::vector<TabStripper<char16_t>> tabStrippersForThisProcessor();

} // namespace ruvodavedor
