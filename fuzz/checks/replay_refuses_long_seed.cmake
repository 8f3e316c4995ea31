# ctest: a replay program refuses a seed longer than its target's -max_len
# (the fuzzer would only see the seed's beginning) and takes one of exactly
# that length. Run with -DREPLAY=<program> -DMAX_LEN=<bytes> -DWORK_DIR=<folder>.
file(MAKE_DIRECTORY ${WORK_DIR})
string(REPEAT "a" ${MAX_LEN} fits)
file(WRITE ${WORK_DIR}/fits "${fits}")
file(WRITE ${WORK_DIR}/too_long "${fits}a")
execute_process(COMMAND ${REPLAY} ${WORK_DIR}/fits RESULT_VARIABLE fits_result ERROR_VARIABLE fits_error)
if(NOT fits_result EQUAL 0)
  message(FATAL_ERROR "a seed of ${MAX_LEN} bytes was refused: ${fits_error}")
endif()
execute_process(COMMAND ${REPLAY} ${WORK_DIR}/too_long RESULT_VARIABLE long_result ERROR_VARIABLE long_error)
if(long_result EQUAL 0 OR NOT long_error MATCHES "more than the target's -max_len of ${MAX_LEN}")
  message(FATAL_ERROR "a seed of ${MAX_LEN} + 1 bytes was replayed (${long_result}): ${long_error}")
endif()
message("${long_error}")
