#pragma once
// The scripts' switches and reads of how an entity meets surfaces: whether
// it may be crawled on, whether the hero's web may yank it, and its floor
// offset with the script's override.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> crawl_surface_natives();
