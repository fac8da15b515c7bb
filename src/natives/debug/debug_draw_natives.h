#pragma once
// The debug lines, spheres and texts scripts ask for, plain or recordable:
// nothing is drawn, each removes its arguments and finishes. Beside them the
// release of the triggers a script instance made (owned kind 3).

#include <span>

#include "script/library/script_core_natives.h"
#include "script/vm/instances/script_instance.h"

std::span<const script_core_native> debug_draw_natives();

// Destroys every trigger of the list whose handle still resolves, later
// records first as the machine releases every kind; gone ones are passed
// over.
void script_entity_list_release(script_instance* owner, script_owned_list* list);
void install_script_trigger_release_hook();
void remove_script_trigger_release_hook();
