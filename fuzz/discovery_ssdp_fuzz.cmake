lumacast_fuzzer(discovery_ssdp_fuzz LABEL discovery
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/discovery_ssdp_fuzz.cpp DEPS discovery)
