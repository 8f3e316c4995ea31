# Layer for system-wide hot keys: a passive key grab on the X root window over
# the application's own xcb connection (xcb and its keysyms helper).
pkg_check_modules(LMC_HOTKEYS REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
file(GLOB platform_hotkeys_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/linux/hotkeys/*.cpp)
lumacast_library(platform_hotkeys SOURCES ${platform_hotkeys_sources}
  DEPS platform PRIVATE_DEPS PkgConfig::LMC_HOTKEYS)
