#pragma once

#include <string>
#include <string_view>

namespace ruvodavedor {

// A multi-line text box seen as one UTF-16 string. Implementations must give
// back exactly the code units they were given, with two exceptions: line
// breaks may follow the platform's convention, and a box that keeps its text
// as UTF-8 gives a lone surrogate (half of a pair, with no UTF-8 form) back as
// U+FFFD. They must leave their text untouched when setText throws.
class EditBox {
public:
    virtual ~EditBox() = default;

    [[nodiscard]] virtual std::u16string text() const = 0;
    virtual void setText(std::u16string_view text) = 0;

protected:
    EditBox() = default;
    EditBox(const EditBox&) = default;
    EditBox& operator=(const EditBox&) = default;
};

} // namespace ruvodavedor
