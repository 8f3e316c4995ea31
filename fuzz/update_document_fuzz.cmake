lumacast_fuzzer(update_document_fuzz LABEL discovery
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/update_document_fuzz.cpp DEPS discovery_services)
