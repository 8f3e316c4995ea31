lumacast_fuzzer(wlan_profile_fuzz LABEL discovery
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/wlan_profile_fuzz.cpp DEPS discovery_services platform_wlan)
