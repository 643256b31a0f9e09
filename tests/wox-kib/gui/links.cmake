set(TEST_LINKS qem-wox-kib-lib)
