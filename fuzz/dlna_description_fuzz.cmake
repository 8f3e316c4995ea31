# MAX_LEN: a renderer's device description, or a list of action reply values.
lumacast_fuzzer(dlna_description_fuzz LABEL dlna MAX_LEN 8192
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/dlna_description_fuzz.cpp DEPS dlna)
