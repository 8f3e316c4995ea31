lumacast_fuzzer(discovery_broadcast_fuzz LABEL discovery
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/discovery_broadcast_fuzz.cpp DEPS discovery)
