# MAX_LEN: a few control-channel packets (16-byte header, text and binary part).
lumacast_fuzzer(packet_framing_fuzz LABEL unifiedprotocol MAX_LEN 4096
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/packet_framing_fuzz.cpp
  DEPS unifiedprotocol)
