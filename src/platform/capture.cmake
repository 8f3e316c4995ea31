# Layers for the capture subsystem: X11 (screen grabbing with MIT-SHM and the
# XFixes pointer, XTest input, XRandR display queries) and PulseAudio (sound
# capture). Each is its own target so only their users link the libraries.
pkg_check_modules(LMC_CAPTURE_X11 REQUIRED IMPORTED_TARGET x11 xext xfixes xtst xrandr)
file(GLOB platform_x11_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/linux/x11/*.cpp)
lumacast_library(platform_x11 SOURCES ${platform_x11_sources}
  DEPS platform Threads::Threads PRIVATE_DEPS PkgConfig::LMC_CAPTURE_X11)

pkg_check_modules(LMC_CAPTURE_PULSE REQUIRED IMPORTED_TARGET libpulse)
file(GLOB platform_pulse_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/linux/pulse/*.cpp)
lumacast_library(platform_pulse SOURCES ${platform_pulse_sources}
  DEPS platform Threads::Threads PRIVATE_DEPS PkgConfig::LMC_CAPTURE_PULSE)
