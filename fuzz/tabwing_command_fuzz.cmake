# MAX_LEN: a tablet's datagram or command is a few dozen bytes.
lumacast_fuzzer(tabwing_command_fuzz LABEL discovery MAX_LEN 256
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/tabwing_command_fuzz.cpp DEPS discovery_services)
