lumacast_fuzzer(packet_framing_fuzz LABEL unifiedprotocol
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/packet_framing_fuzz.cpp
  DEPS unifiedprotocol)
