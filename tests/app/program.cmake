# The program's start-up (label "app"): its decisions alone, and the real
# `lumacast` as processes of their own under Xvfb, in a network namespace
# of their own so that discovery never leaves the machine.
find_package(Qt5 5.15 REQUIRED COMPONENTS Gui Test)

lumacast_test(app_startup_tests LABEL app
  SOURCES startup_test.cpp support/app_test_support.cpp
  DEPS app app_ui Qt5::Gui
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0"
  TIMEOUT 120)

if(TARGET lumacast)
  lumacast_test(app_program_tests LABEL app
    SOURCES program_test.cpp support/app_test_support.cpp
    DEPS app Qt5::Gui
    TIMEOUT 420)
  add_dependencies(app_program_tests lumacast lmc1_test_receiver)
endif()

# The program as a user starts it, leak-checked with nothing but what it
# brings itself (src/app/lsan_suppressions.cpp).
if(TARGET lumacast)
  lumacast_test(app_program_leak_tests LABEL app
    SOURCES program_leak_test.cpp support/app_test_support.cpp
    DEPS app Qt5::Gui
    TIMEOUT 300)
  add_dependencies(app_program_leak_tests lumacast)
endif()
