#pragma once

#include "TextUnit.h"

#include <string>
#include <string_view>

namespace ruvodavedor {

// A multi-line text box seen as one string, in the units the box keeps its
// text in: EditBox<char> for a box that keeps UTF-8, EditBox<char16_t> for one
// that keeps UTF-16. Reading and writing cost no conversion either way.
//
// Implementations must give back exactly the units they were given, with one
// exception: line breaks may follow the platform's convention. A box that
// keeps UTF-8 keeps the bytes it is given whether or not they are well-formed;
// the merge only ever gives it what it read from boxes, less whole tabs. They
// must leave their text untouched when setText throws.
template <TextUnit Unit> class EditBox {
public:
    using Text = std::basic_string<Unit>;
    using TextView = std::basic_string_view<Unit>;

    virtual ~EditBox() = default;

    [[nodiscard]] virtual Text text() const = 0;
    virtual void setText(TextView text) = 0;

protected:
    EditBox() = default;
    EditBox(const EditBox&) = default;
    EditBox& operator=(const EditBox&) = default;
};

} // namespace ruvodavedor
