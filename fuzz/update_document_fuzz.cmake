# MAX_LEN: an update document of a few entries.
lumacast_fuzzer(update_document_fuzz LABEL discovery MAX_LEN 4096
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/update_document_fuzz.cpp DEPS discovery_services)
