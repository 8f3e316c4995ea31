# First frame: exec of `lumacast -F -IP` to the first picture at the
# first-generation test receiver, cold and handed to a running instance,
# beside qmlscene plus a minimal program that does the same log-in and first
# picture through the facade API. Built where the program is; the receiver
# program comes along when the tests are not built (release).
if(TARGET lumacast)
  if(NOT TARGET lmc1_test_receiver)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/peers ${PROJECT_BINARY_DIR}/tests/peers)
  endif()
  add_executable(first_frame_reference ${CMAKE_CURRENT_LIST_DIR}/first_frame_reference.cpp)
  target_link_libraries(first_frame_reference PRIVATE facade_api capture lumacast_warnings)
  target_include_directories(first_frame_reference PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(first_frame_reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)

  lumacast_bench(first_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/first_frame.cpp ${CMAKE_CURRENT_LIST_DIR}/program_kit.cpp)
  target_compile_definitions(first_frame PRIVATE LUMACAST_PROGRAM="$<TARGET_FILE:lumacast>"
    RECEIVER_PROGRAM="$<TARGET_FILE:lmc1_test_receiver>" REFERENCE_PROGRAM="$<TARGET_FILE:first_frame_reference>")
  add_dependencies(first_frame lumacast lmc1_test_receiver first_frame_reference)
endif()
