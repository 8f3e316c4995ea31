# The program a person starts: `lumacast` (main.cpp) over the application
# library, the user interface and the engine's QML types. The start-up's
# decisions (translation, font, OpenGL probe, display check, arguments), the
# quit-on-signal hook and the routing of diagnostics into the log live in the
# application library, where the tests reach them.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Qml Quick)
pkg_check_modules(LUMACAST_XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(LUMACAST_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp ${CMAKE_CURRENT_LIST_DIR}/startup.h
  ${CMAKE_CURRENT_LIST_DIR}/quit_signals.cpp ${CMAKE_CURRENT_LIST_DIR}/quit_signals.h
  ${CMAKE_CURRENT_LIST_DIR}/log_routing.cpp ${CMAKE_CURRENT_LIST_DIR}/log_routing.h
  ${CMAKE_CURRENT_LIST_DIR}/window_close.cpp ${CMAKE_CURRENT_LIST_DIR}/window_close.h)
target_link_libraries(app PRIVATE PkgConfig::LUMACAST_XCB PkgConfig::LUMACAST_GLIB)

# lsan_suppressions.cpp: Qt's own leaks, named by function, in sanitizer builds.
add_executable(lumacast ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/lsan_suppressions.cpp)
target_link_libraries(lumacast PRIVATE app app_ui engine engine_qml foundation_applog Qt5::Core Qt5::Gui Qt5::Widgets
                                       Qt5::Qml Qt5::Quick lumacast_warnings)
install(TARGETS lumacast RUNTIME DESTINATION bin)

# Builds with the tests carry the window inspector their layout test reads
# (inert unless LUMACAST_UI_INSPECT names a folder); the release program
# does not.
if(LUMACAST_TESTS)
  target_sources(lumacast PRIVATE ${CMAKE_CURRENT_LIST_DIR}/window_inspector.cpp)
endif()
