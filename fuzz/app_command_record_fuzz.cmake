lumacast_fuzzer(app_command_record_fuzz LABEL app
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/app_command_record_fuzz.cpp DEPS app)
