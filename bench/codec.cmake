lumacast_bench(codec SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec.cpp DEPS unifiedprotocol)
