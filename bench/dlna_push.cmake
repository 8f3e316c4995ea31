# Needs the renderer lab of the DLNA tests and the shared test support
# (network namespaces, peers), built in without GoogleTest.
file(GLOB dlna_push_support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
list(FILTER dlna_push_support EXCLUDE REGEX "(support_test|support_probe|gtest_peer_failures)\\.cpp$")
lumacast_bench(dlna_push
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dlna_push.cpp
          ${PROJECT_SOURCE_DIR}/tests/dlna/support/renderer_lab.cpp
          ${PROJECT_SOURCE_DIR}/tests/dlna/support/scratch.cpp
          ${dlna_push_support}
  DEPS dlna)
target_include_directories(dlna_push PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# The renderer lab finds the scripted renderer beside the sources.
target_compile_definitions(dlna_push PRIVATE
  LUMACAST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LUMACAST_BINARY_DIR="${PROJECT_BINARY_DIR}")
