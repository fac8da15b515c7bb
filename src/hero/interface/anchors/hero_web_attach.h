#pragma once
// The hero's web attachment: fastening a hand's web line to a swing anchor
// (a swing web) or to a line check's hit or a point on an entity (rope
// webs, the zip webs of a jump). The operations themselves are the hero
// interface's (attach_swing_web, attach_web_line, attach_web_pair,
// attach_web_to_entity in hero_web_attach.cpp); this header holds their
// numbers and the web-shot presentation they ask of the effects side.

#include <cstdint>

#include "hero/interface/hero_world.h"
#include "core/math/vector3d.h"

class actor;

// The shortest rope a swing web settles at.
inline constexpr float hero_min_swing_web_length = 4.0f;
// A swing web's pull: its three values.
inline constexpr float hero_swing_web_tension[3] = {50.0f, 50.0f, 1.8f};
// A rope web's pull: the first value per unit of rope, then the other two.
inline constexpr float hero_rope_web_tension_per_length = 4.0f;
inline constexpr float hero_rope_web_tension[2] = {50.0f, 1.0f};

// The web shot from a hand to the point: hand 0 shows on side 1, hand 1 on
// side 0, hand 2 (both hands) on both, any other hand on none.
void show_web_shot(actor* hero, int32_t hand, const vector3d& point);
