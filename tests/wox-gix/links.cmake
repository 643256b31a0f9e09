# Program tests link the program's library.
set(TEST_LINKS qem-wox-gix-lib)
