# MAX_LEN: packets of a resource in segments of up to 4096 bytes, past the smaller announced limits.
lumacast_fuzzer(resource_server_fuzz LABEL unifiedprotocol MAX_LEN 16384
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/resource_server_fuzz.cpp
  DEPS unifiedprotocol)
