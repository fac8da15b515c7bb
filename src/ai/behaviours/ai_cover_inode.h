#pragma once
// The cover module (kind 18): the cover marker an actor has chosen and the
// test of whether a marker covers the actor from a target. A marker covers
// when it is near enough to the actor, the target is neither too near nor
// too far from it and lies in front of it (its z axis is the side the enemy
// is expected on), and it lies inside the actor's tether.
//
// TODO(ai): the marker search over the cover marker list, the module's
// frame, the find-cover, go-to-cover and cover idle states come with the
// cover behaviour's states; the search fields are kept for them.

#include <cstddef>
#include <cstdint>

#include "ai/core/info_node.h"
#include "core/math/vector3d.h"

class ai_cover_marker;

class ai_cover_inode : public info_node {
  MASH_CLASS_GLUE(ai_cover_inode, "ai_cover_inode", info_node)

 public:
  ai_cover_inode()
      : search_cursor(0), best_cover(0), cover(0), threat(0), threat_position(0.0f, 0.0f, 0.0f) {}
  explicit ai_cover_inode(mash_in_place_t t) : info_node(t) {}

  // A loaded module has chosen nothing yet.
  void post_unmash() override;

  // The chosen marker, or null when none is chosen or it has gone.
  ai_cover_marker* get_cover_marker() const;
  // Its cover kind; -1 without a marker.
  int32_t get_cover_kind() const;
  // Whether the marker covers the actor from the target, the marker lying
  // within the squared distance `limit` of the actor.
  bool is_cover_valid(const ai_cover_marker* marker, const vector3d& target, float limit) const;

  uint32_t search_cursor;     // 48: marker under the search cursor
  uint32_t best_cover;        // 52: best marker of the running search
  uint32_t cover;             // 56: the chosen marker's handle; 0 for none
  uint32_t threat;            // 60: entity taken cover from; 0 for a point
  vector3d threat_position;   // 64
  uint32_t pad_76;
};
static_assert(offsetof(ai_cover_inode, cover) == 56);
static_assert(offsetof(ai_cover_inode, threat_position) == 64);
static_assert(sizeof(ai_cover_inode) == 80);

// Binds the module class to the class registry (world start-up).
void bind_cover_mash_classes();
