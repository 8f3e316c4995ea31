lumacast_fuzzer(kipworth_mail_fuzz LABEL kipworth
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/kipworth_mail_fuzz.cpp DEPS logtool)
