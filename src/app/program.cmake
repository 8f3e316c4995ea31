# The program a person starts: `lumacast` (main.cpp) over the application
# library, the user interface and the engine's QML types. The start-up's
# decisions (translation, font, OpenGL probe, display check, arguments) and
# the quit-on-signal hook live in the application library, where the tests
# reach them.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Qml Quick)
pkg_check_modules(LUMACAST_XCB REQUIRED IMPORTED_TARGET xcb)

target_sources(app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/startup.cpp ${CMAKE_CURRENT_LIST_DIR}/startup.h
  ${CMAKE_CURRENT_LIST_DIR}/quit_signals.cpp ${CMAKE_CURRENT_LIST_DIR}/quit_signals.h)
target_link_libraries(app PRIVATE PkgConfig::LUMACAST_XCB)

# lsan_suppressions.cpp: Qt's own leaks, named by function, in sanitizer builds.
add_executable(lumacast ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/lsan_suppressions.cpp)
target_link_libraries(lumacast PRIVATE app app_ui engine engine_qml foundation_applog Qt5::Core Qt5::Gui Qt5::Widgets
                                       Qt5::Qml Qt5::Quick lumacast_warnings)
install(TARGETS lumacast RUNTIME DESTINATION bin)
