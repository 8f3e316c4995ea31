# MAX_LEN: favourites and history of a few devices, and old INI files of a few sections.
lumacast_fuzzer(app_list_file_fuzz LABEL app MAX_LEN 4096
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/app_list_file_fuzz.cpp DEPS app)
