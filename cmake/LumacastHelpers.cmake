# Helpers shared by every subsystem's CMakeLists.

include(GoogleTest)

# lumacast_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public include root is src/ (headers are included as
# "subsystem/header.h").
function(lumacast_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE lumacast_warnings ${A_PRIVATE_DEPS})
endfunction()

# lumacast_test(NAME LABEL SOURCES ... [DEPS ...] [ENV ...] [TIMEOUT s] [SERIAL])
# One GoogleTest executable linked with the shared test support (tests/support).
# Each test case is its own ctest entry "LABEL:Suite.Case" under LABEL: a skipped
# case shows as skipped in ctest's summary, long cases run beside the others,
# and TIMEOUT (seconds, per case), ENV and SERIAL hold per case. (One entry for
# a whole program could not show its skips: ctest would report a program with
# a skipped and a failed case as skipped.) There is no ctest entry named NAME:
# give properties through these arguments; ENV "GTEST_FILTER=..." limits the
# cases registered.
function(lumacast_test name)
  cmake_parse_arguments(A "SERIAL" "LABEL;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} lumacast_test_support lumacast_test_gtest_hooks GTest::gtest
                        GTest::gmock GTest::gtest_main lumacast_warnings Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    LUMACAST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LUMACAST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Every case starts the program anew: without position independence the
  # loader has next to nothing to relocate (a third of an ASan start).
  target_link_options(${name} PRIVATE -no-pie)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(properties LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT})
  if(A_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  # A GTEST_FILTER in ENV limits the cases registered (the rest may run as
  # entries of their own elsewhere).
  set(filter "")
  set(env "")
  foreach(item IN LISTS A_ENV)
    if(item MATCHES "^GTEST_FILTER=(.*)$")
      set(filter TEST_FILTER "${CMAKE_MATCH_1}")
    else()
      list(APPEND env "${item}")
    endif()
  endforeach()
  # The cases are listed right after the program is linked. The module marks
  # a case whose output says "[  SKIPPED ]" as skipped.
  gtest_discover_tests(${name} TEST_PREFIX "${A_LABEL}:" EXTRA_ARGS --gtest_brief=1 ${filter}
                       DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES ${properties})
  if(env)
    # The environment is a list, which the module's PROPERTIES cannot carry:
    # set on every listed case after the module's own script has run.
    set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
    file(WRITE ${env_script}
      "foreach(test IN LISTS ${name}_TESTS)\n"
      "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${env}]==])\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
  endif()
endfunction()

# lumacast_fuzzer(NAME LABEL label MAX_LEN bytes SOURCE file [DEPS ...])
# In the fuzz preset (clang, LUMACAST_FUZZ) a libFuzzer binary NAME whose
# inputs are at most MAX_LEN bytes unless its command line gives -max_len; in
# every other build a replay program that runs each file of fuzz/corpus/NAME
# through the same entry point, registered as a ctest under labels "fuzz" and
# LABEL. The replay refuses a seed longer than MAX_LEN: the fuzzer would only
# ever see its beginning.
function(lumacast_fuzzer name)
  cmake_parse_arguments(A "" "LABEL;SOURCE;MAX_LEN" "DEPS" ${ARGN})
  if(NOT A_MAX_LEN MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "lumacast_fuzzer(${name}): MAX_LEN, the longest input the target needs, is missing")
  endif()
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(LUMACAST_FUZZ)
    add_executable(${name} ${A_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_options.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${A_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(LUMACAST_TESTS)
      add_test(NAME ${name}_corpus COMMAND ${name} ${corpus})
      set_tests_properties(${name}_corpus PROPERTIES LABELS "fuzz;${A_LABEL}" TIMEOUT 300)
      # A flag or a wrong path must fail the replay, not replay nothing.
      add_test(NAME ${name}_refuses_what_is_not_a_file COMMAND ${name} ${corpus} --help)
      set_tests_properties(${name}_refuses_what_is_not_a_file PROPERTIES LABELS "fuzz;${A_LABEL}" TIMEOUT 60
                           WILL_FAIL TRUE)
    endif()
  endif()
  target_compile_definitions(${name} PRIVATE LUMACAST_FUZZ_MAX_LEN=${A_MAX_LEN})
  target_link_libraries(${name} PRIVATE ${A_DEPS} lumacast_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# lumacast_bench(NAME SOURCES ... [DEPS ...])
# A Google Benchmark program in build/<preset>/bench/. Each runs our code and a
# reference side by side and ends with "ratio: X" (see bench/ratio_main.h).
function(lumacast_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark lumacast_warnings Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
