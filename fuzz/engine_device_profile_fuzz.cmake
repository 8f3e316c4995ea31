lumacast_fuzzer(engine_device_profile_fuzz LABEL engine
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/engine_device_profile_fuzz.cpp DEPS engine)
