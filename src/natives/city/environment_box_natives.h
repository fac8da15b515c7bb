#pragma once
// The script function that gives a named environment box of a region
// another lighting environment: change_environment_box_env_file (region
// name, box name, environment file name). Nothing changes without a region
// table, for a region that is missing, not loaded or without boxes, for a
// missing box or an environment that is not loaded. And set_dunvar_wetness
// (num): how wet the effect-shaded surfaces look (a value that is not a
// number is reported and ignored).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> environment_box_natives();
