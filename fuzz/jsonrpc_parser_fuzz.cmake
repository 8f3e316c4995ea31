lumacast_fuzzer(jsonrpc_parser_fuzz LABEL unifiedprotocol
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/jsonrpc_parser_fuzz.cpp
  DEPS unifiedprotocol)
