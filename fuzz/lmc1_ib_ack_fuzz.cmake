# MAX_LEN: a read's worth of acknowledgements, with junk and cut frames between them.
lumacast_fuzzer(lmc1_ib_ack_fuzz LABEL lmc1 MAX_LEN 2048
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/lmc1_ib_ack_fuzz.cpp
  DEPS lmc1)
