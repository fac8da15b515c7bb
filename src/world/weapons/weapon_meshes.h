// Whether a weapon's meshes are loaded and ready to draw.
#pragma once

#include <cstdint>

class generic_interface;

// False when the holder's owner has no mesh object; else true when every
// named "MESH" resource is there and each of its sections passes the
// section check. A name whose mesh is not there is not ready.
bool weapon_meshes_ready(const generic_interface* holder, const uint32_t* mesh_names, uint32_t count);
