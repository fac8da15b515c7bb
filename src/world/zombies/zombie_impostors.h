#pragma once
// The zombie crowd's pictures and the entity side of its zombies: placing a
// new picture on a sidewalk ahead of the viewer, taking a real zombie out of
// play and putting one back, and the per-frame lists that draw the pictures.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;
class zombie_crowd;
struct zombie_impostor;

// Up to 8 tries: a point 90 to 200 units from the origin along the
// direction, the nearest sidewalk-carrying road segment whose first point is
// below height 5, and a random spot on either sidewalk of it, facing the
// origin; the record starts fading in. False without a road network or
// after 8 tries without a segment.
bool zombie_impostor_place(zombie_impostor* record, const vector3d& origin, const vector3d& direction);

// Parks the zombie out of the world (identity axes at -999), hides it, turns
// its radar marker and its physics off and heals it. The picture it may leave
// behind is the crowd's (zombie_crowd::despawn_zombie).
void zombie_retire_entity(entity_base* zombie);

// Brings a parked zombie back at the transform: healed, standing, its AI
// back at its root, physics on, shown with its radar marker.
void zombie_activate(entity_base* zombie, const matrix4x4& transform);

// Builds the frame's picture lists (per view, opaque above alpha 254 and
// translucent otherwise) in the render-list arena and links them into the
// current scene; clears every record's view bits and visible byte.
void zombie_impostors_render(zombie_crowd& crowd);
