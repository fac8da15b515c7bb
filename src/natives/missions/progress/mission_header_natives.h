#pragma once
// The natives of the world's mission headers as scripts see them: the
// queries on a header entity (answered with their defaults: the headers are
// script instances, not entities) and the set-up call of a mission's
// district instance.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> mission_header_natives();
