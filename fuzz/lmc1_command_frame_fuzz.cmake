# MAX_LEN: a run of command frames, answers and events with their variable-length records.
lumacast_fuzzer(lmc1_command_frame_fuzz LABEL lmc1 MAX_LEN 4096
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/lmc1_command_frame_fuzz.cpp
  DEPS lmc1)
