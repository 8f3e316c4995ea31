lumacast_fuzzer(discovery_mdns_fuzz LABEL discovery
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/discovery_mdns_fuzz.cpp DEPS discovery)
