# The window tests link the program's library (window, widgets, dialogs, core for the runs on simulated boards).
set(TEST_LINKS qem-kivra-lib)
