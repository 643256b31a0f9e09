# The window tests link the program's library (window, models, editors, core for the whole program).
set(TEST_LINKS qem-wox-gix-lib)
