find_library(LMC_BENCH_YUV_LIBRARY yuv REQUIRED)
lumacast_bench(convert_bgra_to_i420_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/convert_bgra_to_i420_bench.cpp
          ${PROJECT_SOURCE_DIR}/tests/capture/support/test_frames.cpp
  DEPS capture ${LMC_BENCH_YUV_LIBRARY})
target_include_directories(convert_bgra_to_i420_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
