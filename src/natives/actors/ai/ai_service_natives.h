#pragma once
// The natives of an actor's AI: its target slots, behaviour machines, named
// parameters, patrol, cars and tether, each forwarding its arguments to the
// AI's script services (ai/services/ai_script_services.h) and pushing the
// answer.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ai_service_natives();
