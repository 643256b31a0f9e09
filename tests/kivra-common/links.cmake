set(TEST_LINKS qem-kivra-common)
