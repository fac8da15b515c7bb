#pragma once
// The world data resource classes as the pack slots load them: the
// handlers of types 7, 12, 30, 33, 34, 37, 38, 39, 41, 46, 47, 48, 78 and
// 79, and what district streaming asks of them.

#include <cstdint>

#include "render/world_data/world_data_members.h"

// Installs the world data handlers in the resource handler table (before
// the resource system makes its slots).
void install_world_data_resource_handlers();

// The number of environment boxes of a district's environment box set
// (type 78; null: 0).
uint32_t environment_box_count(const void* environment_box_set);

// Binds a district's environment box set (type 78) to its region once the
// district's pack has loaded, inside that pack's resource context: box i
// takes leaf i of the set's tree and its Environment by name. A null
// resource does nothing.
void environment_box_set_bind_region(void* resource, void* region);

// Binds a district's cosmetic environment set (type 79) to its region once
// the district's pack has loaded, inside that pack's resource context: each
// environment name is resolved there, and the list is made exactly
// environment_count long (the district's environment boxes). The region is
// opaque here. A null resource does nothing.
void cosmetic_environ_bind_region(void* resource, void* region, uint32_t environment_count);

// One frame of an image file list: a texture by name and, once resolved,
// the texture (type 14).
struct ifl_frame {
  uint32_t texture_name;
  void* texture;
};
static_assert(sizeof(ifl_frame) == 8);

// The texture of a name for a frame list, or null.
void* ifl_texture_lookup(uint32_t name_hash);
// Readies a frame from its texture's size.
void ifl_frame_prepare(ifl_frame& frame);

// GoboIFLFlicker (render/materials/flicker.h) resolves its frames
// here from its post_unmash, as CowbellIFL does. The wall retrofits are
// render/materials/wall_retrofit.h.
//
// Resolves the frames of a list: the empty name gives a null texture, else
// the texture is looked up and, when found, the frame is prepared. With
// resolve false the list is only reset to empty (null data, capacity 0,
// owns-elements set).
void ifl_frame_list_resolve(mash_record_vector<ifl_frame>& frames, bool resolve);
