# Start-up of the real program beside qmlscene with an empty window; built
# where the program is.
if(TARGET lumacast)
  lumacast_bench(startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
  target_compile_definitions(startup PRIVATE LUMACAST_PROGRAM="$<TARGET_FILE:lumacast>")
  add_dependencies(startup lumacast)
endif()
