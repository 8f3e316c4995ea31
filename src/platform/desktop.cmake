# Layers for the desktop services of the capture subsystem: opening shared
# documents and finding their windows, keeping the screen awake, power
# schemes, the extended-desktop switch, the virtual-display driver kit and
# the USB-over-IP library. The drivers and the USB library do not exist on
# Linux; their layers are simulations with the byte layouts the callers
# expect (linux/kit, linux/usbip).
pkg_check_modules(LMC_DESKTOP REQUIRED IMPORTED_TARGET x11 xrandr xscrnsaver gio-2.0)
file(GLOB platform_desktop_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/desktop/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/kit/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/usbip/*.cpp)
lumacast_library(platform_desktop SOURCES ${platform_desktop_sources}
  DEPS platform platform_x11 Threads::Threads PRIVATE_DEPS PkgConfig::LMC_DESKTOP)
