set(TEST_LINKS qem-yit-kib-lib)
# The window's form header is the library's (it comes with the library's include path): this test
# makes no copy of its own.
set_source_files_properties(${test_file} PROPERTIES SKIP_AUTOUIC ON)
