# The mirroring pipeline at 1080p30 into the unified-protocol test receiver,
# beside a bare grab + conversion + libx264 + data-plane chain; and one-to-many
# mirroring to four receivers beside one. Both start a private Xvfb and the
# test receivers; the receiver program and the test support come along when
# the tests are not built (release).
if(NOT TARGET up_test_receiver)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/peers ${PROJECT_BINARY_DIR}/tests/peers)
endif()
if(NOT TARGET JsonCpp::JsonCpp)  # its package script cannot run twice in one scope
  find_package(jsoncpp CONFIG REQUIRED)
endif()
find_package(OpenSSL 3 REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Test)
pkg_check_modules(LMC_MIRROR_BENCH REQUIRED IMPORTED_TARGET x264 x11 xext)
set(mirroring_support_dir ${PROJECT_SOURCE_DIR}/tests/support)
set(mirroring_bench_support
  ${CMAKE_CURRENT_LIST_DIR}/mirroring_kit.cpp
  ${PROJECT_SOURCE_DIR}/tests/capture/support/x_server.cpp
  ${PROJECT_SOURCE_DIR}/tests/upclient/support/receiver_pki.cpp
  ${PROJECT_SOURCE_DIR}/tests/upclient/support/test_receiver.cpp
  ${mirroring_support_dir}/cleanup.cpp ${mirroring_support_dir}/files.cpp ${mirroring_support_dir}/owner_tag.cpp
  ${mirroring_support_dir}/peer_process.cpp ${mirroring_support_dir}/programs.cpp ${mirroring_support_dir}/readiness.cpp
  ${mirroring_support_dir}/scratch_dir.cpp ${mirroring_support_dir}/threads.cpp)
foreach(name pipeline one_to_many)
  set(extra "")
  if(name STREQUAL "pipeline")
    set(extra ${PROJECT_SOURCE_DIR}/tests/capture/support/bare_x264.cpp)
  endif()
  lumacast_bench(${name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp ${mirroring_bench_support} ${extra}
    DEPS engine upclient platform_x11 JsonCpp::JsonCpp OpenSSL::Crypto PkgConfig::LMC_MIRROR_BENCH Qt5::Core Qt5::Gui Qt5::Test)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE LUMACAST_BINARY_DIR="${PROJECT_BINARY_DIR}"
    LUMACAST_SUPPORT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LUMACAST_SUPPORT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_dependencies(${name} up_test_receiver)
endforeach()
