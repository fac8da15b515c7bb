/*
 * Sets the kind code of points loaded in place, makes heap copies of them and binds their classes
 * to the mash registry. A stored kind is replaced except for its ped-spawn bit, and clone carries
 * the resulting word over as it is, so a copy needs no post_unmash of its own.
 */
#include "ai/pathfinding/navmesh/region_points.h"

#include <cstring>

#include "ai/pathfinding/navmesh/ped_spawn_points.h"

namespace {

template <class P>
base_region_point* clone_point(const P& from) {
  // The point constructors leave kind and extra unset, so a member added to a point class must be
  // copied here too.
  P* copy = new P();
  copy->position = from.position;
  copy->kind = from.kind;
  // Compiled in for the wall classes alone, where it copies 9 floats, 36 bytes.
  if constexpr (requires { from.extra; }) std::memcpy(copy->extra, from.extra, sizeof(from.extra));
  return copy;
}

// The stored word's ped-spawn bit survives: the region graph registers the
// point by it once the points have loaded, and unregisters it by it later.
uint32_t with_kind(uint32_t stored, uint32_t kind) { return (stored & pf_point_flag_ped_spawn) | kind; }

}  // namespace

// A stored 0x13 becomes 0x10 here and 0x11 for a roof point.
void region_road_point::post_unmash() { kind = with_kind(kind, region_point_kind_road); }
void region_roof_point::post_unmash() { kind = with_kind(kind, region_point_kind_roof); }
void hand_selected_region_roof_point::post_unmash() { kind = with_kind(kind, region_point_kind_hand_selected_roof); }
void region_wall_point::post_unmash() { kind = with_kind(kind, region_point_kind_wall); }
void hand_selected_region_wall_point::post_unmash() { kind = with_kind(kind, region_point_kind_hand_selected_wall); }

base_region_point* region_road_point::clone() const { return clone_point(*this); }
base_region_point* region_roof_point::clone() const { return clone_point(*this); }
base_region_point* hand_selected_region_roof_point::clone() const { return clone_point(*this); }
base_region_point* region_wall_point::clone() const { return clone_point(*this); }
base_region_point* hand_selected_region_wall_point::clone() const { return clone_point(*this); }

void bind_region_point_mash_classes() {
  mash_bind_class<region_road_point>();
  mash_bind_class<region_roof_point>();
  mash_bind_class<hand_selected_region_roof_point>();
  mash_bind_class<region_wall_point>();
  mash_bind_class<hand_selected_region_wall_point>();
}
