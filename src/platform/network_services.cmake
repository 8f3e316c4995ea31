# Layers for the network services of discovery: the Wi-Fi service over
# NetworkManager's D-Bus API (GIO), the simulated one for tests, the kernel's
# IP information (netlink), and the detached-signature check of downloaded
# installers (OpenSSL).
pkg_check_modules(LMC_WLAN_GIO REQUIRED IMPORTED_TARGET gio-2.0)
file(GLOB platform_wlan_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/wlan/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/linux/net/*.cpp)
lumacast_library(platform_wlan SOURCES ${platform_wlan_sources} DEPS platform Threads::Threads
  PRIVATE_DEPS PkgConfig::LMC_WLAN_GIO)

find_package(OpenSSL 3 REQUIRED)
file(GLOB platform_signature_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/linux/signature/*.cpp)
lumacast_library(platform_signature SOURCES ${platform_signature_sources}
  DEPS platform PRIVATE_DEPS OpenSSL::Crypto)
