#pragma once
// The cover module (kind 18): the cover marker an actor has chosen, the
// search for one over the list of cover markers and the test of whether a
// marker covers the actor from a threat. A marker covers when it is near
// enough to the actor, the threat is neither too near nor too far from it
// and lies in front of it (its z axis is the side the enemy is expected
// on), and it lies inside the actor's tether.
//
// A search walks the marker list a few markers a frame (in the module's
// frame) and ends with the valid marker nearest to the actor; the current
// cover is never chosen again by a search, only kept when nothing better
// was found. The module keeps handles, never marker pointers, between
// frames, and reads the list only under the list's read lock.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/math/vector3d.h"

class ai_cover_marker;
class entity_base;

class ai_cover_inode : public info_node {
  MASH_CLASS_GLUE(ai_cover_inode, "ai_cover_inode", info_node)

 public:
  ai_cover_inode()
      : search_cursor(0), best_cover(0), cover(0), threat(0), threat_position(0.0f, 0.0f, 0.0f) {}
  explicit ai_cover_inode(mash_in_place_t t) : info_node(t) {}
  ~ai_cover_inode() override;

  // A loaded module has chosen nothing yet.
  void post_unmash() override;
  // The search stopped and the cover given up, then the base.
  void release_members() override;

  bool registers_for_pass(uint32_t pass) const override;
  // While there is a threat, a cover or a running search.
  bool wants_frame(uint32_t pass) const override;
  // Forgets a cover or threat that has gone, follows the threat and walks
  // the running search on by up to ten markers.
  void frame_advance(float dt) override;

  // The chosen marker, or null when none is chosen or it has gone.
  ai_cover_marker* get_cover_marker() const;
  // Its cover kind; -1 without a marker.
  int32_t get_cover_kind() const;
  // Whether the marker covers the actor from the target, the marker lying
  // within the squared distance `limit` of the actor.
  bool is_cover_valid(const ai_cover_marker* marker, const vector3d& target, float limit) const;

  // Starts a search from the head of the marker list unless one runs; false
  // when one already ran (nothing changes then).
  bool start_search();
  // Takes cover from the entity (its position now and as it moves), or with
  // null from the actor's own position, then starts a search.
  void search_from(entity_base* threat_entity);
  // Drops a running search.
  void stop_search();
  bool is_searching() const { return search_cursor != 0; }

  // How many markers one frame of a search looks at.
  static constexpr uint32_t markers_per_frame = 10;

  uint32_t search_cursor;     // 48: marker under the search cursor; 0 when no search runs
  uint32_t best_cover;        // 52: best marker of the running search
  uint32_t cover;             // 56: the chosen marker's handle; 0 for none
  uint32_t threat;            // 60: entity taken cover from; 0 for a point
  vector3d threat_position;   // 64
  uint32_t pad_76;

 private:
  // start_search with the list's read lock already held.
  bool start_search_held();
  // The actor's position (the origin without an actor).
  vector3d actor_position() const;
};
static_assert(offsetof(ai_cover_inode, cover) == 56);
static_assert(offsetof(ai_cover_inode, threat_position) == 64);
static_assert(sizeof(ai_cover_inode) == 80);

// The actor's cover module, or null (null core, none, or another class).
ai_cover_inode* find_cover_module(const ai_core* core);

// Binds the module class to the class registry (world start-up).
void bind_cover_mash_classes();
