# ctest: nothing libFuzzer leaves where it runs (the logs of -jobs runs, the
# inputs of a finding) is part of the repository or can be added by mistake.
# Run with -DSOURCE_DIR=<repository root>; outside a git work tree it only
# says so.
find_program(GIT git)
if(NOT GIT)
  message("git not found: nothing to check")
  return()
endif()
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --is-inside-work-tree
                RESULT_VARIABLE not_a_tree OUTPUT_QUIET ERROR_QUIET)
if(not_a_tree)
  message("${SOURCE_DIR} is not a git work tree: nothing to check")
  return()
endif()
set(patterns fuzz-*.log crash-* leak-* timeout-* oom-* slow-unit-*)
execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} ls-files -- ${patterns}
                OUTPUT_VARIABLE tracked RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "git ls-files failed")
endif()
if(NOT tracked STREQUAL "")
  message(FATAL_ERROR "libFuzzer output is part of the repository:\n${tracked}")
endif()
foreach(name fuzz-0.log fuzz/fuzz-12.log crash-0123abcd leak-0123abcd timeout-0123abcd oom-0123abcd
             slow-unit-0123abcd)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} check-ignore -q --no-index -- ${name}
                  RESULT_VARIABLE not_ignored)
  if(not_ignored)
    message(FATAL_ERROR "${name} is not ignored: a libFuzzer run would leave it to be committed")
  endif()
endforeach()
message("libFuzzer output is ignored and none is tracked")
