#pragma once
// The natives of the puppet module: the access lock a script holds while
// it writes several of a puppet's values, the slaves of its next
// synchronised animation and its goto destinations. An entity without a
// puppet module is ignored.
//
// The lock belongs to the calling script instance, whichever of its threads
// takes it; what an instance still holds when it ends is let go for it, with
// a report of the unbalanced lock, so a puppet's states are not kept waiting
// on a script that is gone.

#include <cstdint>
#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> puppet_natives();

// Installs the release of the locks of ending script instances.
void install_puppet_lock_release_hook();
void remove_puppet_lock_release_hook();

// How many times script instances hold the access lock of the entity's puppet.
uint32_t puppet_script_lock_count(uint32_t entity_handle);
