// Test control of the Direct3D 9 stand-in. Inert unless used.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"

// Direct3D objects and devices alive now.
size_t d3d9_control_live_objects();
// Makes the next Direct3DCreate9 return null (true) or work again (false).
void d3d9_control_fail_create(bool fail);
// Names of the performance events open now, outermost first (UTF-8).
std::vector<std::string> d3d9_control_open_events();
// Closes every open performance event (between tests).
void d3d9_control_reset_events();
