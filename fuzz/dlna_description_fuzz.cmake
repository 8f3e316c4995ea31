lumacast_fuzzer(dlna_description_fuzz LABEL dlna
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/dlna_description_fuzz.cpp DEPS dlna)
