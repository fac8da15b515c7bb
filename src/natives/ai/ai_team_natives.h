#pragma once
// The scripts' questions and switches over an actor's AI core: whether it
// has one and which behaviour modules, its idle type, whom its team loves
// and hates, and the body parts its aiming module turns toward a target.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ai_team_natives();
