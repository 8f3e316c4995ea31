# Warnings for our own targets only; third-party headers come in as SYSTEM.
add_library(lumacast_warnings INTERFACE)
target_compile_options(lumacast_warnings INTERFACE
  -Wall -Wextra -Wno-unused-parameter)
