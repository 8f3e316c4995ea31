# MAX_LEN: the relayed record is 1160 bytes; a little more for longer ones to be refused.
lumacast_fuzzer(app_command_record_fuzz LABEL app MAX_LEN 1280
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/app_command_record_fuzz.cpp DEPS app)
