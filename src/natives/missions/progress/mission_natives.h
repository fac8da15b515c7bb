#pragma once
// The natives of the mission progress records that scripts fill: the
// objective's flags, its tracking scores and awarded points, and the
// stage's restart place. Each takes the record's handle first and does
// nothing when the handle no longer names a record of its kind.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> mission_natives();
