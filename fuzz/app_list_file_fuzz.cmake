lumacast_fuzzer(app_list_file_fuzz LABEL app
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/app_list_file_fuzz.cpp DEPS app)
