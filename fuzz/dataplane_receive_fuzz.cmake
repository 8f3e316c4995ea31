lumacast_fuzzer(dataplane_receive_fuzz LABEL unifiedprotocol
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/dataplane_receive_fuzz.cpp
  DEPS unifiedprotocol)
