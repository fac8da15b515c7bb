#pragma once
// The scripts' look-up of a world entity by its name.
//
// TODO(natives): entity making and destruction ("create_entity", its
// preregistered forms, "destroy_entity") and the look-ups by id and by
// existence join these.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_lookup_natives();
