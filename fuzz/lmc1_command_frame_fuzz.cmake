lumacast_fuzzer(lmc1_command_frame_fuzz LABEL lmc1
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/lmc1_command_frame_fuzz.cpp
  DEPS lmc1)
