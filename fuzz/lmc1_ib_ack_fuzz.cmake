lumacast_fuzzer(lmc1_ib_ack_fuzz LABEL lmc1
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/lmc1_ib_ack_fuzz.cpp
  DEPS lmc1)
