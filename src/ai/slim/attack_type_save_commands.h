// The two behaviour-script commands that save and restore an actor's blocked
// and dodged attack types: each names the variable that keeps the saved set,
// the variable it saves from and restores to, and the command itself.
//
// The command objects themselves are restore_saved_block_types_command and
// restore_saved_dodge_types_command (ai/slim/classes/slim_var_commands.h).
// TODO(entity): the entity code that clears the attack types queues them as
// delayed commands; which entity code that is, and when it runs, is not
// known.
#pragma once

#include <cstdint>

#include "resources/classes/mash_name_hash.h"

struct attack_type_save_command_names {
  uint32_t saved_variable;
  uint32_t variable;
  uint32_t restore_command;
};

inline constexpr attack_type_save_command_names blocked_attack_types_command = {
    mash_name_hash("saved_blocked_attack_types"), mash_name_hash("blocked_attack_types"),
    mash_name_hash("restore_saved_block_types")};
inline constexpr attack_type_save_command_names dodged_attack_types_command = {
    mash_name_hash("saved_dodged_attack_types"), mash_name_hash("dodged_attack_types"),
    mash_name_hash("restore_saved_dodge_types")};
