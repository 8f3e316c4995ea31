pkg_check_modules(LMC_BENCH_X264 REQUIRED IMPORTED_TARGET x264)
find_library(LMC_BENCH_YUV_LIBRARY yuv REQUIRED)
lumacast_bench(h264_encode_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/h264_encode_bench.cpp
          ${PROJECT_SOURCE_DIR}/tests/capture/support/test_frames.cpp
          ${PROJECT_SOURCE_DIR}/tests/capture/support/bare_x264.cpp
  DEPS capture PkgConfig::LMC_BENCH_X264 ${LMC_BENCH_YUV_LIBRARY})
target_include_directories(h264_encode_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
