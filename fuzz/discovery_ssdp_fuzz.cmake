# MAX_LEN: one SSDP answer or announcement: a request line and a dozen headers.
lumacast_fuzzer(discovery_ssdp_fuzz LABEL discovery MAX_LEN 2048
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/discovery_ssdp_fuzz.cpp DEPS discovery)
