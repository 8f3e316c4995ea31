lumacast_bench(lmc1_image_block SOURCES ${CMAKE_CURRENT_LIST_DIR}/lmc1_image_block.cpp DEPS lmc1)
