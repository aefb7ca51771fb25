# The texts the user reads on the window, written once for every front end:
# the Qt one configures them into its Designer form, the Windows one into its
# resources, and the version resource names the program by the caption.

include_guard(GLOBAL)

set(RUVODAVEDOR_FORM1_CAPTION "KAVRO MERGER")
set(RUVODAVEDOR_TEXT1_TOOLTIP "Paste excel here")
set(RUVODAVEDOR_TEXT2_TOOLTIP "Merged data here")
set(RUVODAVEDOR_COMMAND1_CAPTION "Merge")
