#pragma once
// The scripts' fight groups (script class fight_group): activation from the
// fight director's pool, members, variables, five target slots, pause and
// release. A group a script activated is recorded for its instance (owned
// kind 13) and released when the instance ends.

#include <span>

#include "script/library/script_core_natives.h"

struct script_instance;
struct script_owned_list;

std::span<const script_core_native> fight_group_natives();

// The release of an ending instance's groups: each group still in the
// activation the instance made (same handle, same activation serial) is
// released; a group another script has activated since is left to it.
void release_script_fight_groups(script_instance* owner, script_owned_list* list);
// With true, the release takes any group behind a recorded handle, whoever
// activated it last (how the game first behaved); false by default.
void set_fight_group_release_any_activation(bool on);
void install_fight_group_release_hook();
void remove_fight_group_release_hook();
