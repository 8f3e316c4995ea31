# MAX_LEN: a run of command frames, keep-alives and forwarded messages.
if(TARGET sdk_lmc2)
  lumacast_fuzzer(lmc2_frame_reader_fuzz LABEL lmc2 MAX_LEN 4096
    SOURCE ${CMAKE_CURRENT_LIST_DIR}/lmc2_frame_reader_fuzz.cpp
    DEPS sdk_lmc2)
endif()
