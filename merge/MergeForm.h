#pragma once

#include "EditBox.h"

namespace ruvodavedor {

// What the merge needs of the window it runs in: the source box and the box
// that gathers the results.
class MergeForm {
public:
    virtual ~MergeForm() = default;

    [[nodiscard]] virtual EditBox& Text1() = 0;
    [[nodiscard]] virtual EditBox& Text2() = 0;

protected:
    MergeForm() = default;
    MergeForm(const MergeForm&) = default;
    MergeForm& operator=(const MergeForm&) = default;
};

} // namespace ruvodavedor
