lumacast_fuzzer(settings_file_fuzz LABEL capture
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/settings_file_fuzz.cpp DEPS platform_desktop)
