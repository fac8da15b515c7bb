#pragma once
// The particle runtime's built-in merged package ("efx_missing" and the
// particle shaders), compiled in from the source that
// tools/efx_builtin_package writes at build time. efx_init opens a copy.

#include <cstdint>

extern const uint8_t efx_builtin_package_image[];
extern const uint32_t efx_builtin_package_size;

struct apk_directory;
// The open copy, or null before efx_init and after efx_shutdown.
apk_directory* efx_builtin_package();
