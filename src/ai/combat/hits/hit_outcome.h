#pragma once
// What a hit does: the damage type and damage, the blast, the hit sounds and
// the target's dodge and block tries are operations of combat_state
// (ai/framework/combat/combat_state.h, "hit outcome"); each computes the engine's value
// from the move's data and lets the move script replace it. Numbers coming
// back from scripts or from the move's limits become integers through the
// saturating conversion, so no value gives a wrapped damage.

#include <cstdint>

class script_instance;

// The damage a float amount gives: rounded to nearest for a script's
// result, truncated for the engine's own mix; both saturate.
int32_t combat_damage_from_script(float value);

// The key of a move script's combat script context: its instance's handle,
// as the state keeps it in move_script_instance.
uint32_t combat_script_context_key(script_instance* instance);

// The two script checks: the calling move's state asks its target to dodge
// (block) the move; 1.0 when it did, else 0.0 (also when no move of that
// instance is running).
float combat_script_check_for_dodge(uint32_t script_instance_id, uint32_t target_handle);
float combat_script_check_for_block(uint32_t script_instance_id, uint32_t target_handle);
