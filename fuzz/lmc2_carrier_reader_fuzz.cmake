# MAX_LEN: one forwarded message carrying a JSON-RPC text.
if(TARGET sdk_lmc2)
  lumacast_fuzzer(lmc2_carrier_reader_fuzz LABEL lmc2 MAX_LEN 4096
    SOURCE ${CMAKE_CURRENT_LIST_DIR}/lmc2_carrier_reader_fuzz.cpp
    DEPS sdk_lmc2)
endif()
