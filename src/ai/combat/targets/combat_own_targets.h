#pragma once
// A fighter's frame reads its own target list many times (the animation
// variables, the camera, the window's hits, the time scale), and every
// fighter's job would otherwise take the process-wide combat lock for each
// read. A state's target list changes only through its fighter's machine,
// which runs under the fighter's machine lock: its own frame holds it, and a
// hit from another fighter takes it with the attacker/victim pair. The
// combat lock is taken as well by every change, for the readers on other
// threads. So a thread that holds the fighter's machine lock reads the list
// as it stands without the combat lock; any other thread takes it.

#include <vector>

#include "ai/framework/combat/combat_state.h"
#include "entity/handles/entity_handle.h"

// The targets in order (copy_targets, without the combat lock when the
// caller holds the fighter's machine lock).
std::vector<entity_handle> own_targets(const combat_state& s);
// The first target or 0 (first_target, likewise).
entity_handle own_first_target(const combat_state& s);
// Whether the list is empty or gone (targets_empty, likewise).
bool own_targets_empty(const combat_state& s);

struct ai_core;
// The first target of the actor's running state: its base machine's
// current state must be a combat state whose target list's first entry
// still resolves. False otherwise (the handle untouched). The animation
// variables of "the current AI state's target" read it (the app's logic
// answers install it as als_ai_source.state_target).
bool ai_state_first_target(ai_core* ai, uint32_t* handle);
