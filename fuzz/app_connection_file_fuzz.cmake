# MAX_LEN: a connection file is a few lines of XML; room for entities and nesting.
lumacast_fuzzer(app_connection_file_fuzz LABEL app MAX_LEN 4096
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/app_connection_file_fuzz.cpp DEPS app)
