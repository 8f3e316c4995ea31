if(TARGET engine)
  lumacast_bench(frame_queue SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_queue.cpp DEPS engine)
endif()
