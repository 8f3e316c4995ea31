# MAX_LEN: one reply datagram of either generation (they are far below an Ethernet frame).
lumacast_fuzzer(discovery_broadcast_fuzz LABEL discovery MAX_LEN 2048
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/discovery_broadcast_fuzz.cpp DEPS discovery)
