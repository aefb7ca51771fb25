#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace ruvodavedor::bench {

// Rows as a spreadsheet puts them on the clipboard: cells of words and numbers
// separated by tabs, rows ended by CR LF.
inline std::u16string spreadsheetText(std::size_t rows, std::size_t cells) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> length(1, 9);
    std::uniform_int_distribution<int> letter(0, 25);
    std::u16string text;
    text.reserve(rows * cells * 7);
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t cell = 0; cell < cells; ++cell) {
            if (cell != 0) {
                text += u'\t';
            }
            const int units = length(random);
            for (int i = 0; i < units; ++i) {
                text += static_cast<char16_t>((cell % 2 == 0 ? u'a' : u'0') +
                                              letter(random) % (cell % 2 == 0 ? 26 : 10));
            }
        }
        text += u"\r\n";
    }
    return text;
}

} // namespace ruvodavedor::bench
