# MAX_LEN: two control bytes and a few media messages with their headers and tags.
lumacast_fuzzer(dataplane_receive_fuzz LABEL unifiedprotocol MAX_LEN 4096
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/dataplane_receive_fuzz.cpp
  DEPS unifiedprotocol)
