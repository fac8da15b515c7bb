// What the hero's player interface does in a frame it is not driven, and the
// small records and filters its queries use.
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;
class generic_interface;
class player_interface;
struct region;

// The input reset of a frame in which the interface does not run: the
// owner's animation layer 0 is given the facing (vector parameter 143) and
// speed 0 (float parameter 0); every base control, then every logical
// control, forgets its samples (value, held times, taps, direction bits; the
// press-delay timer full again; down, edge and enable bits, bindings and
// thresholds stay), the four game axes between them and the three axis
// controls after them go back to rest, and the challenges' button pattern
// detector service is reset.
void player_interface_idle_frame(player_interface& pi);

// An angle in radians kept with its cosine and sine.
struct angle_with_sin_cos {
  float angle;
  float cosine;
  float sine;

  // Cosine and sine in double precision, rounded to f32.
  void set(float a);
};
static_assert(sizeof(angle_with_sin_cos) == 12);

// The filter the player interface's switch searches hand the entity search:
// true when the entity's switch reaches the tested distance (its radius mod
// is not below the threshold). An entity without a switch interface is
// refused.
bool switch_reach_filter(void* context, entity_base* e, uint32_t, uint32_t, float threshold);

// The height of the ground straight below the position within depth: a line
// down by depth (same x and z) checked with the two standard line filters;
// on a hit, the hit point's height, else the region's ground height (0
// without a region). The line has left the pending line checks when this
// answers.
float probe_ground_height(const vector3d& position, float depth, const region* r);
