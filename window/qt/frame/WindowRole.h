#pragma once

namespace ruvodavedor {

// Assistive technology looks for a program's windows by their role. A plain
// QWidget shown as a window is presented as a "filler"; this makes Form1 a
// frame, the role screen readers announce as a window. Safe to call often.
void presentForm1AsWindow();

} // namespace ruvodavedor
