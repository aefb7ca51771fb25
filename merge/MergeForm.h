#pragma once

#include "EditBox.h"

namespace ruvodavedor {

// What the merge needs of the window it runs in: the source box and the box
// that gathers the results, both keeping their text in the same units.
template <TextUnit Unit> class MergeForm {
public:
    virtual ~MergeForm() = default;

    [[nodiscard]] virtual EditBox<Unit>& Text1() = 0;
    [[nodiscard]] virtual EditBox<Unit>& Text2() = 0;

protected:
    MergeForm() = default;
    MergeForm(const MergeForm&) = default;
    MergeForm& operator=(const MergeForm&) = default;
};

} // namespace ruvodavedor
