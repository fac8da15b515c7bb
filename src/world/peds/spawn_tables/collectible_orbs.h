#pragma once
// The collectible orbs. Rather than one entity per collectible, the spawn
// table manager keeps fifteen pooled orb entities and every frame shows them
// at the fifteen uncollected positions nearest the hero; a position the hero
// comes within 3 units of is taken and raises ORB_COLLECTED at the global
// callbacks. The positions and their collected bytes are the quest
// manager's.

#include <cstdint>

class entity;

constexpr uint32_t collectible_orb_count = 15;
// The hero takes a collectible nearer than this (squared: 3 units).
constexpr float collectible_pickup_distance_sq = 9.0f;

// Fifteen entities of "ui_game_collectible", made in the resource context of
// the first slot of pack partition 6 and hidden at once; a slot whose entity
// could not be made stays null.
void create_collectible_orbs(entity* (&orbs)[collectible_orb_count]);
// Each orb destroyed through the world; the slots end null.
void destroy_collectible_orbs(entity* (&orbs)[collectible_orb_count]);

// One frame: every orb hidden; then, unless `disabled`, a cut scene plays,
// there is no hero or no quest manager, the collectibles near the hero are
// taken and the orbs placed at the nearest others. Null slots are skipped.
void update_collectible_orbs(entity* const (&orbs)[collectible_orb_count], bool disabled);
