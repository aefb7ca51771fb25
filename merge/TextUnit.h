#pragma once

#include <type_traits>

namespace ruvodavedor {

// The units a text box may keep its text in: UTF-8 bytes or UTF-16 code
// units. A tab is the one unit 0x09 in either, and never part of the encoding
// of another character, so text is merged in whichever the box keeps.
template <typename Unit>
concept TextUnit = std::is_same_v<Unit, char> || std::is_same_v<Unit, char16_t>;

template <TextUnit Unit> inline constexpr Unit kTab = Unit('\t');

} // namespace ruvodavedor
