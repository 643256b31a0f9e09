# The window tests link the program's library (window, models, dialogs, core for the end-to-end run).
set(TEST_LINKS qem-hov16ve-lib)
