#pragma once
// Shared by the user interface's script functions: the UI root they drive
// (null without a front end) and a script number as a whole number (0 for
// one that is not finite).

#include <cmath>
#include <cstdint>

#include "ui/root/fe_manager.h"

class UIFrontEnd;

inline UIFrontEnd* ui_native_root() { return g_fe_manager != nullptr ? g_fe_manager->ui : nullptr; }

inline int32_t ui_native_whole(float v) { return std::isfinite(v) ? static_cast<int32_t>(v) : 0; }
