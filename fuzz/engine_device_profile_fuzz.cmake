# MAX_LEN: a profile file is at most 1024 bytes; one block more reaches the refusal of a longer one.
lumacast_fuzzer(engine_device_profile_fuzz LABEL engine MAX_LEN 1040
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/engine_device_profile_fuzz.cpp DEPS engine)
