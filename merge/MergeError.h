#pragma once

#include <stdexcept>

namespace ruvodavedor {

// A merge that could not complete; what() is a sentence fit to show the user.
// Both boxes hold what they held before the merge started.
class MergeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ruvodavedor
