lumacast_fuzzer(tabwing_command_fuzz LABEL discovery
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/tabwing_command_fuzz.cpp DEPS discovery_services)
