lumacast_bench(log_archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_archive.cpp DEPS logtool)
