# MAX_LEN: a JSON-RPC message, and nesting past the parser's depth limit of 256.
lumacast_fuzzer(jsonrpc_parser_fuzz LABEL unifiedprotocol MAX_LEN 8192
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/jsonrpc_parser_fuzz.cpp
  DEPS unifiedprotocol)
