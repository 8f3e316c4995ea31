# The program's start-up (label "app"): its decisions alone (with where its
# diagnostics go), and the real `lumacast` as processes of their own under
# Xvfb, in a network namespace of their own so that discovery never leaves
# the machine.
find_package(Qt5 5.15 REQUIRED COMPONENTS Gui Test)
pkg_check_modules(APP_TEST_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

lumacast_test(app_startup_tests LABEL app
  SOURCES startup_test.cpp log_routing_test.cpp support/app_test_support.cpp
  DEPS app app_ui Qt5::Gui PkgConfig::APP_TEST_GLIB
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0"
  TIMEOUT 120)
# The display scale is read in a probe process of its own (the factor is
# decided before the application object exists).
add_dependencies(app_startup_tests app_probe)

if(TARGET lumacast)
  lumacast_test(app_program_tests LABEL app
    SOURCES program_test.cpp support/app_test_support.cpp
    DEPS app Qt5::Gui
    TIMEOUT 420)
  add_dependencies(app_program_tests lumacast lmc1_test_receiver)

  # The program's sound with its default settings, against a private
  # PulseAudio server.
  lumacast_test(app_program_sound_tests LABEL app
    SOURCES program_sound_test.cpp support/app_test_support.cpp
      ${PROJECT_SOURCE_DIR}/tests/capture/support/pulse_server.cpp
      ${PROJECT_SOURCE_DIR}/tests/capture/support/pulse_state.cpp
    DEPS app capture Qt5::Gui
    TIMEOUT 420)
  add_dependencies(app_program_sound_tests lumacast lmc1_test_receiver)

  # Quitting the real program in every state, by every way there is.
  pkg_check_modules(LMC_QUIT_TEST_XCB REQUIRED IMPORTED_TARGET xcb)
  lumacast_test(app_quit_tests LABEL app
    SOURCES quit_test.cpp support/app_test_support.cpp
    DEPS app Qt5::Gui PkgConfig::LMC_QUIT_TEST_XCB
    TIMEOUT 300)
  add_dependencies(app_quit_tests lumacast lmc1_test_receiver)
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
