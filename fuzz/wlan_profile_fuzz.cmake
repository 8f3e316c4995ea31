# MAX_LEN: an SSID (32 bytes) and a key (64) with their escapes.
lumacast_fuzzer(wlan_profile_fuzz LABEL discovery MAX_LEN 512
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/wlan_profile_fuzz.cpp DEPS discovery_services platform_wlan)
