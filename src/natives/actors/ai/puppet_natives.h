#pragma once
// The natives of the puppet module: the access lock a script holds while
// it writes several of a puppet's values, the slaves of its next
// synchronised animation and its goto destinations. An entity without a
// puppet module is ignored.
//
// A lock a script thread still holds when the thread ends (it returned,
// faulted or was killed) is let go for it, so a puppet's states are not
// kept waiting on a script that is gone.

#include <cstdint>
#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> puppet_natives();

// Installs the release of the locks of ending script threads.
void install_puppet_lock_release_hook();
void remove_puppet_lock_release_hook();

// How many times script threads hold the access lock of the entity's puppet.
uint32_t puppet_script_lock_count(uint32_t entity_handle);
