# The unified-protocol send stream into the test receiver beside a bare
# data-plane stream. The receiver program and the test support come along
# when the tests are not built (release).
if(NOT TARGET up_test_receiver)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/peers ${PROJECT_BINARY_DIR}/tests/peers)
endif()
if(NOT TARGET JsonCpp::JsonCpp)  # its package script cannot run twice in one scope
  find_package(jsoncpp CONFIG REQUIRED)
endif()
find_package(OpenSSL 3 REQUIRED)
set(up_send_support_dir ${PROJECT_SOURCE_DIR}/tests/support)
lumacast_bench(up_send
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/up_send.cpp
    ${PROJECT_SOURCE_DIR}/tests/upclient/support/receiver_pki.cpp
    ${PROJECT_SOURCE_DIR}/tests/upclient/support/test_receiver.cpp
    ${PROJECT_SOURCE_DIR}/tests/upclient/support/test_media.cpp
    ${up_send_support_dir}/cleanup.cpp ${up_send_support_dir}/files.cpp ${up_send_support_dir}/owner_tag.cpp
    ${up_send_support_dir}/peer_process.cpp ${up_send_support_dir}/programs.cpp ${up_send_support_dir}/readiness.cpp
    ${up_send_support_dir}/scratch_dir.cpp ${up_send_support_dir}/threads.cpp
  DEPS upclient JsonCpp::JsonCpp OpenSSL::Crypto)
target_include_directories(up_send PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(up_send PRIVATE LUMACAST_BINARY_DIR="${PROJECT_BINARY_DIR}"
    LUMACAST_SUPPORT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LUMACAST_SUPPORT_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(up_send up_test_receiver)
