#pragma once

#include "MergeForm.h"
#include "TextUnit.h"

namespace ruvodavedor {

// The Merge button: appends Text1's text, less every tab, to Text2's text,
// in the units the boxes keep.
//
// An empty Text1 leaves Text2 unread and unwritten. Text1 is never written.
// Text2 is read once and replaced once, so a click costs time linear in the
// two texts. On failure this throws MergeError and Text2 keeps its text.
template <TextUnit Unit> void Command1_Click(MergeForm<Unit>& form);

extern template void Command1_Click(MergeForm<char>& form);
extern template void Command1_Click(MergeForm<char16_t>& form);

} // namespace ruvodavedor
