/*
 * Judges whether a marker shields the actor from a target, and looks up the chosen marker by its
 * handle. is_cover_valid runs its tests in turn and stops at the first that fails: usable marker,
 * distance to the actor, distance to the target, facing, tether.
 */
#include "ai/behaviours/ai_cover_inode.h"

#include <cmath>

#include "ai/core/ai_core.h"
#include "ai/paths/ai_cover_marker.h"
#include "entity/actor/actor.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t max_cover_to_target_distance = mash_name_hash("max_cover_to_target_distance");
constexpr uint32_t min_cover_to_target_distance = mash_name_hash("min_cover_to_target_distance");
constexpr uint32_t max_cover_to_target_angle = mash_name_hash("max_cover_to_target_angle");
// A marker must lie this far inside the tether for the actor to use it.
constexpr float tether_margin = 0.5f;

}  // namespace

void ai_cover_inode::post_unmash() {
  info_node::post_unmash();
  // The in-place constructor sets none of these members.
  search_cursor = best_cover = cover = threat = 0;
  threat_position = vector3d(0.0f, 0.0f, 0.0f);
}

// The class is checked before the cast, so a handle naming another sort of entity gives null.
ai_cover_marker* ai_cover_inode::get_cover_marker() const {
  entity_base* e = entity_base_from_handle(cover);
  return e != nullptr && e->is_ai_cover_marker() ? static_cast<ai_cover_marker*>(e) : nullptr;
}

int32_t ai_cover_inode::get_cover_kind() const {
  const ai_cover_marker* m = get_cover_marker();
  return m != nullptr ? m->get_cover_kind() : -1;
}

bool ai_cover_inode::is_cover_valid(const ai_cover_marker* marker, const vector3d& target, float limit) const {
  if (marker == nullptr || marker->get_cover_kind() == -1 || marker->world_po == nullptr) return false;
  vector3d at;
  marker->get_abs_position(at);
  if (const actor* a = get_actor()) {
    vector3d self;
    a->get_abs_position(self);
    // At exactly the limit the marker fails: 2 units away, it needs more than 4.
    if (vector3d(at.x - self.x, at.y - self.y, at.z - self.z).length_squared() >= limit) return false;
  }
  const vector3d v(target.x - at.x, target.y - at.y, target.z - at.z);
  const float d2 = v.length_squared();
  const float most = params().get_float(max_cover_to_target_distance, 30.0f, nullptr);
  const float least = params().get_float(min_cover_to_target_distance, 5.0f, nullptr);
  if (d2 < least * least || d2 > most * most) return false;
  // In front of the cover, strictly inside the arc; a wide arc never takes
  // in what lies behind.
  const float d = std::sqrt(d2);
  const matrix4x4& po = *marker->world_po;
  // The cosine between the marker's z axis and the target; a target on the marker itself counts as
  // side on.
  const float facing = d > 0.0f ? (v.x * po.m[2][0] + v.y * po.m[2][1] + v.z * po.m[2][2]) / d : 0.0f;
  const float arc = params().get_float(max_cover_to_target_angle, 1.0471976f, nullptr);
  // The default arc is 60 degrees, cosine 0.5. With an arc of 2.5 the cosine is -0.8, and only the
  // first test stops a target at 120 degrees (-0.5).
  if (facing < 0.0f || !(facing > std::cos(arc))) return false;
  const ai_core* core = get_owner();
  return core == nullptr || core->is_within_tether(at, tether_margin);
}

void bind_cover_mash_classes() { mash_bind_class<ai_cover_inode>(); }
