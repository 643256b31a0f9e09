set(TEST_LINKS qem-ovik2-lib)
