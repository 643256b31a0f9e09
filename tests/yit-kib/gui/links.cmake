set(TEST_LINKS qem-yit-kib-lib)
