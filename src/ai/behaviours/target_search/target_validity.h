#pragma once
// Whether a candidate may be a target: the target flag sets applied to one
// candidate (behaviour-machine senses and commands, the target searches and
// the hero's attacks all ask this), and the line of sight from an eye point
// to a target.

#include <cstdint>

#include "ai/behaviours/target_search/target_flags.h"
#include "core/math/vector3d.h"

class entity_base;
struct line_info;

// The candidate passes every test its flag words name, seen from the
// attacker (may be null). True at once when both words are 0 (even for the
// attacker itself); false for a null candidate or the attacker. The team is
// the searcher's team for the enemy and friend tests; 20 takes the
// attacker's own.
bool is_valid_target(entity_base* attacker, entity_base* candidate, uint32_t flags, uint32_t dvx_flags,
                     uint32_t team);
// The handle resolved: false when it names nothing or the attacker; else the
// test with no extra flags and team 20.
bool is_valid_target_handle(uint32_t candidate, entity_base* attacker, uint32_t flags);

// Line of sight from the eye point to the target. Without either sight flag
// the target is visible. The aim point is q when use_q is set and q lies
// more than 0.01 from the target's position, else the target's position
// (for an actor with use_position clear, its head).
bool has_line_of_sight(const vector3d& q, entity_base* searcher, entity_base* target, const vector3d& eye,
                       bool ai_sight, bool beam_sight, bool use_q, bool use_position);
// The answer of a line that was cast to the target (its result filled):
// no hit or a hit on the target is visible; static geometry never; another
// entity only when it is the target's own member, or shares its
// conglomerate owner (or owns it) and the hit lies within a squared
// distance of 0.5 of the target's position.
bool line_of_sight_result_visible(const line_info& line, entity_base* target);
