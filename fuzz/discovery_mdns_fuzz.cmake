# MAX_LEN: one mDNS response: a header, names of up to 255 bytes, pointers and records.
lumacast_fuzzer(discovery_mdns_fuzz LABEL discovery MAX_LEN 4096
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/discovery_mdns_fuzz.cpp DEPS discovery)
