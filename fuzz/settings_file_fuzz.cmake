# MAX_LEN: a settings file of a few groups and values.
lumacast_fuzzer(settings_file_fuzz LABEL capture MAX_LEN 4096
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/settings_file_fuzz.cpp DEPS platform_desktop)
