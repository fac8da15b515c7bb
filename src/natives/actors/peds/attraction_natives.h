#pragma once
// The spectacle natives: adding fixed, following and shrinking points of
// interest and removing one by slot. A slot handed to a script is recorded
// as an owned object of the calling instance, so the points a script made go
// when its resources are released.

#include <cstdint>
#include <span>

#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"

class script_instance;
struct script_owned_list;

// The slots are recorded under script_owned_kind_spectacle_slots.

std::span<const script_core_native> spectacle_natives();

// The release hook of the slots' kind: removes each recorded slot that still
// holds the point the script was handed (not one that took the slot since).
void release_script_spectacle_slots(script_instance* owner, script_owned_list* list);
// Installs that hook in the script machine.
void install_spectacle_release_hook();
void remove_spectacle_release_hook();
