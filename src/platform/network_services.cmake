# Layers for the network services of discovery: the simulated Wi-Fi service
# with the kernel's IP information (netlink), and the detached-signature check
# of downloaded installers (OpenSSL).
file(GLOB platform_wlan_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/linux/wlan/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/linux/net/*.cpp)
lumacast_library(platform_wlan SOURCES ${platform_wlan_sources} DEPS platform Threads::Threads)

find_package(OpenSSL 3 REQUIRED)
file(GLOB platform_signature_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/linux/signature/*.cpp)
lumacast_library(platform_signature SOURCES ${platform_signature_sources}
  DEPS platform PRIVATE_DEPS OpenSSL::Crypto)
