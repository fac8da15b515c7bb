#pragma once
// The hero's start and removal in the world, with its chase camera. A few of
// the hero's states (suspended, controls frozen, its player interface's
// byte, its AI-disable count) are kept in the world across a removal and
// given to the next hero, so a reload or a suit change that makes the hero
// anew does not undo them.

#include <cstdint>

#include "app/world_frame/world.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

struct world_clock;
class entity;
class generic_interface;
class time_interface;

// Added to the new hero's position at every start; zero unless a tool moves it.
extern vector3d hero_start_offset;

// Creates the hero from the template "HERO" under the world's hero name (a
// name given here replaces it) and its chase camera "CHASE_CAM", makes that
// camera current and restores the kept states. Nothing is made while the
// game is quitting. No template, no hero: the world stays without one.
void world_start_hero(world* w, const mString& name, uint32_t spawn_argument);

// Keeps the hero's states, switches the animated camera off, makes no camera
// current and destroys the chase camera and the hero; the world falls back on
// its default camera. `release_pack` also lets the hero's pack go.
void world_remove_hero(world* w, bool release_pack);

// Gives a hero without collision geometry his standing capsule (radius 0.5,
// about his origin), from which his regions are found.
void world_hero_give_capsule(entity* hero);

// Puts a hero with a standing interface on the floor under his start: his
// origin his floor offset above it, standing. Without a floor in reach he is
// left where he is, not standing.
void world_hero_place_on_floor(entity* hero);

// The kept states given to a new hero: suspended (the suspension holds one
// of the kept AI disables) or not, controls frozen or not, then the
// remaining AI disables pushed on its AI, when it has one. The count is used up.
void world_hero_restore_state(entity* hero, world::saved_hero_state& kept);
// What world_hero_restore_state gives back, read from a hero about to go.
void world_hero_keep_state(const entity* hero, world::saved_hero_state& kept);

// The factor an owner's time interface gives the clock's next frame: its
// dilation times its base scale, times its effect scale while the effect runs
// past its delay (effect phases other than none and delay).
float world_clock_owner_scale(const time_interface& time);

// The world frame's clock step: the clock advances with its owner's time
// factor for the next frame and the game's pause.
void world_clock_advance(world_clock* clock, float dt);
// The owner's time interface (null without an owner or an interface).
generic_interface* world_clock_time_interface(const world_clock* clock);
