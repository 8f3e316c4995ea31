# MAX_LEN: an address and log lines past the target's small link limit (the
# program's 64 KiB limit is tested in the kipworth suite).
lumacast_fuzzer(kipworth_mail_fuzz LABEL kipworth MAX_LEN 4096
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/kipworth_mail_fuzz.cpp DEPS logtool)
