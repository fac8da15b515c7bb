#pragma once
// The two target searches of a combat move (combat_state::gather_move_targets
// and combat_state::gather_hit_candidates, ai/combat/targets/combat_target_search.cpp)
// and the pieces of them that other combat code shares: the move's search
// settings, the filter word handed to the candidate scoring and the reduced
// band that ranks props below every scored AI actor.
//
// Lock order. A search runs the move script's position and direction
// callbacks first and only then takes the damage lock for the radius query:
// scripts may take the combat lock (the target lists) and a hit takes the
// attacker/victim pair, so the order across the combat code is always
// combat lock -> pair -> damage lock, and nothing runs a script while it
// holds the damage lock.

#include <cstdint>

#include "ai/framework/combat/combat_state.h"
#include "core/math/vector3d.h"

class combo_move_data;

// The move's search settings, with the defaults of a move that names none
// (or of no move at all). The focus values are already resolved: a negative
// focus radius (arc) is the radius (arc).
struct combat_search_settings {
  float radius;        // "auto_calc_targets_radius" (7.0)
  float radius_focus;  // "auto_calc_targets_radius_focus" (-1: the radius)
  float arc;           // "auto_calc_targets_arc", degrees (135)
  float arc_focus;     // "auto_calc_targets_arc_focus" (-1: the arc)
  vector3d dir;        // "auto_calc_targets_dir", in the actor's frame ((0, 0, 1))
  float script_move_id;  // "script_move_id" (-1)
};
combat_search_settings combat_search_settings_of(const combo_move_data* move);

// The selection mask of the searches' radius query.
inline constexpr uint32_t combat_search_query_mask = 0x113;

// Bits of the filter word.
namespace combat_search_filter {
inline constexpr uint32_t primary = 0x1;           // word 3 bit 24 (and the default)
inline constexpr uint32_t secondary = 0x2;         // word 3 bit 25 without bit 24
inline constexpr uint32_t always = 0x18;
inline constexpr uint32_t collect = 0xC0;          // off in car mode
inline constexpr uint32_t dead_stay = 0x8000;      // word 3 bit 27: dead actors stay, reduced
inline constexpr uint32_t special_target = 0x4000000;      // word 3 bit 31
}  // namespace combat_search_filter

// The filter word the move target search passes to the candidate scoring.
uint32_t combat_search_filter_word(const combo_move_data* move);

// A score of -1..1 moved into the band -0.9999..-0.8999, below every scored
// AI actor.
inline float combat_reduced_score(float score) { return (score + 1.0f) * 0.05f - 0.9999f; }

// Starts a move-script callback that answers a vector at once, with (v, the
// move's "script_move_id", target_list, move_values): true when it ran, and
// v then holds its answer (or stays the engine's when the script gave
// none). A thread that holds the damage lock may not start one: the script
// may take the combat lock, which ranks before it. The refusal is reported
// and the engine's vector stands.
bool combat_run_vector_callback(combat_state& state, combat_callback::index callback, const combo_move_data* move,
                                vector3d& v);
