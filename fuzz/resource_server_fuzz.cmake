lumacast_fuzzer(resource_server_fuzz LABEL unifiedprotocol
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/resource_server_fuzz.cpp
  DEPS unifiedprotocol)
