set(TEST_LINKS qem-kivra-lib)
