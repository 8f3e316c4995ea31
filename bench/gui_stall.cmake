# GUI stall: the longest hold of the controller's thread while it works with
# receivers and a renderer that keep it waiting, over the real engine with
# the tests' stand-ins for the PC's capture and services; ratio against a
# fixed 50 ms. The receiver program and the test support come along when the
# tests are not built (release).
if(TARGET app)
  if(NOT TARGET lmc1_test_receiver)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/peers ${PROJECT_BINARY_DIR}/tests/peers)
  endif()
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Test)
  set(gui_stall_support_dir ${PROJECT_SOURCE_DIR}/tests/support)
  lumacast_bench(gui_stall
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gui_stall.cpp ${CMAKE_CURRENT_LIST_DIR}/program_kit.cpp
      ${PROJECT_SOURCE_DIR}/tests/engine/support/engine_fakes.cpp
      ${PROJECT_SOURCE_DIR}/tests/facade/support/fake_client.cpp
      ${PROJECT_SOURCE_DIR}/tests/dlna/support/renderer_lab.cpp ${PROJECT_SOURCE_DIR}/tests/dlna/support/scratch.cpp
      ${gui_stall_support_dir}/cleanup.cpp ${gui_stall_support_dir}/files.cpp ${gui_stall_support_dir}/owner_tag.cpp
      ${gui_stall_support_dir}/peer_process.cpp ${gui_stall_support_dir}/programs.cpp ${gui_stall_support_dir}/readiness.cpp
      ${gui_stall_support_dir}/scratch_dir.cpp ${gui_stall_support_dir}/threads.cpp
      ${gui_stall_support_dir}/netns_lab.cpp
    DEPS app engine Qt5::Core Qt5::Gui Qt5::Test)
  target_include_directories(gui_stall PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine ${PROJECT_SOURCE_DIR}/tests/facade
    ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(gui_stall PRIVATE LUMACAST_BINARY_DIR="${PROJECT_BINARY_DIR}"
    LUMACAST_SUPPORT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LUMACAST_SUPPORT_BINARY_DIR="${PROJECT_BINARY_DIR}"
    LUMACAST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" RECEIVER_PROGRAM="$<TARGET_FILE:lmc1_test_receiver>")
  set_target_properties(gui_stall PROPERTIES AUTOMOC ON)
  add_dependencies(gui_stall lmc1_test_receiver)
endif()
