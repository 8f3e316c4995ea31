pkg_check_modules(LMC_BENCH_CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
lumacast_bench(dataplane SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataplane.cpp
  DEPS unifiedprotocol PkgConfig::LMC_BENCH_CRYPTOPP)
