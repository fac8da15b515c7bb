/*
 * Turns target slots and location options into world points, then answers yes or no with a
 * collision segment, a walk over path cells or a comparison of directions. In the probe each step
 * works on the points the previous one left: origin, then aimed member, then relative mode, then
 * length, and last the segment test and the ignored target. The helpers at the top report failure
 * with null or false, and the probe and facing test then fall back to the point or axes they
 * already hold. A missing owner node or an unresolved location gives false. The answering methods
 * are const and write no member, so one sense object can serve several controllers.
 */
#include "ai/slim/classes/senses/slim_probe_senses.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/pathfinding/probes/surface_queries.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/targets/ai_target_geometry.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "ai/weapons/ai_weapon_interfaces.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"

namespace slim {

namespace {

// The target slot whose entity may redirect a probe's end to the member that attacks aim at. A
// probe ending at another slot keeps the resolved location.
constexpr int32_t attack_slot = 2;
// The facing test asks the owner's core for this kind to reach the target slots that can name
// another facer.
constexpr uint32_t basic_node_kind = 36;
// The nav probe requires an inode of this kind to be present but calls nothing on it.
constexpr uint32_t surface_layer_kind = 37;
// The query option that names the entity the probe passes through.
constexpr uint32_t query_excludes_entity = 0x10;
// The ignored target's body is clear as far as its great-grandparent.
constexpr int ignored_ancestors = 3;

// Null yields the world origin, so a caller for whom absence matters has to test for it first.
vector3d position_of(const entity_base* e) {
  vector3d p{0.0f, 0.0f, 0.0f};
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

// The kind is checked before the downcast because the cast itself verifies nothing. This check is
// also what makes the probe and the facing test false under a controller of another kind.
actor* actor_owner(slim_generic_controller* c) {
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return nullptr;
  return static_cast<slim_actor_controller*>(c)->owner;
}

// Hashed once, on the first call, and reused by later lookups.
uint32_t head_member_name() {
  static const uint32_t name = compute_string_hash("BIP01 HEAD");
  return name;
}

// The head member of a conglomerate, or null.
entity_base* head_of(entity_base* e) {
  conglomerate* g = as_conglomerate(e);
  if (g == nullptr) return nullptr;
  const int16_t index = g->find_member_index(head_member_name());
  return index >= 0 ? g->get_member_entity(index) : nullptr;
}

// The muzzle of the gun in the owner's hand, when there is one.
bool muzzle_of(actor* owner, int32_t hand, vector3d& out) {
  // On false before the muzzle lookup, out keeps its value. The probe relies on this: it ignores
  // the result and goes on from the start it had already resolved.
  if (owner == nullptr || (hand != 0 && hand != 1)) return false;
  ai_weapon_inode* weapons = ai_weapon_inode_of(owner->get_ai_core());
  if (weapons == nullptr) return false;
  const gun_ref gun = ai_weapon_inode::get_gun_interface(weapons->get_hand_weapon(static_cast<uint32_t>(hand)));
  if (!gun || ai_world().muzzle_point == nullptr) return false;
  ai_world().muzzle_point(gun.e, &out);
  return true;
}

// The member of the attack target that attacks aim at, when it names one.
bool aimed_member_of(entity_base* target, vector3d& out) {
  if (target == nullptr || target->interfaces == nullptr) return false;
  damage_interface* d = damage_interface_of(target);
  conglomerate* g = as_conglomerate(target);
  if (d == nullptr || g == nullptr) return false;
  // A name the conglomerate does not have gives a negative index, and the probe's end then stays
  // at the target's own position.
  const int16_t index = g->find_member_index(d->get_target_member_name());
  return index >= 0 && g->get_member_abs_position(index, out);
}

// Walks up from the ignored entity, testing it and then up to three parents. With a chain c, b, a,
// hull the hull is found at i = 3; one more link would put it out of reach and it would block.
bool is_or_carries(const entity_base* hit, entity_base* ignored) {
  entity_base* e = ignored;
  for (int i = 0; i <= ignored_ancestors && e != nullptr; ++i, e = e->parent)
    if (e == hit) return true;
  return false;
}

}  // namespace

// ---- probe --------------------------------------------------------------------------------

slim_probe_sense::slim_probe_sense(const mString& name, const location_option_var& start_location,
                                   const location_option_var& end_location, const float_option_var& fixed_length,
                                   uint32_t ignored_target, int32_t start_origin, const float_option_var& weapon_hand,
                                   uint32_t entity_filter_number, uint32_t static_filter_number,
                                   const float_option_var& relative_mode)
    : slim_cached_sense(name, 34),
      start(start_location),
      end(end_location),
      length(fixed_length),
      relative(relative_mode),
      ignored(ignored_target),
      origin(start_origin),
      hand(weapon_hand),
      entity_filter(entity_filter_number),
      static_filter(static_filter_number) {}

const char* slim_probe_sense::get_class_name() const { return "slim::slim_probe_sense::cname"; }

// Null instead of the reject-all filter lets a caller tell an unmapped number such as 5 from 0;
// compute supplies the fallback itself.
const local_collision::static_colgeom_filter_base* slim_probe_sense::static_filter_for(uint32_t number) {
  using namespace local_collision;
  switch (number) {
    case 0: return shared_static_filter(shared_static_filter_reject_all);
    case 1: return shared_static_filter(shared_static_filter_sphere_test);
    case 2: return shared_static_filter(shared_static_filter_accept_all);
    case 3: return shared_static_filter(shared_static_filter_line_segment_test);
    case 4: return shared_static_filter(shared_static_filter_walkable);
    default: return nullptr;
  }
}

const local_collision::entfilter_base* slim_probe_sense::entity_filter_for(uint32_t number) {
  using namespace local_collision;
  switch (number) {
    case 0: return shared_entfilter(shared_entfilter_reject_all);
    case 1: return shared_entfilter(shared_entfilter_exclude_entity);
    default: return nullptr;
  }
}

bool slim_probe_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  actor* owner = actor_owner(c);
  ai_root_inode* node = owner != nullptr ? c->owner_node : nullptr;
  if (node == nullptr) return false;

  uint32_t start_status = location_resolved;
  vector3d s = start.resolve(c, &start_status);
  // The muzzle or head replaces the resolved start only when it exists, otherwise the probe begins
  // at the start location. The status is still checked afterwards, so a start that does not
  // resolve gives false even when a muzzle or head was found.
  if (origin == FROM_WEAPON) {
    muzzle_of(owner, truncate_like_x86(hand.get(c)), s);
  } else if (origin == FROM_HEAD) {
    if (entity_base* head = head_of(owner)) s = position_of(head);
  }
  if (start_status != location_resolved) return false;

  uint32_t end_status = location_resolved;
  vector3d e = end.resolve(c, &end_status);
  if (end.target == static_cast<uint32_t>(attack_slot) && node->get_target_type(attack_slot) == ai_target_entity)
    aimed_member_of(node->get_target_entity(attack_slot), e);
  if (end_status != location_resolved) return false;

  vector3d t;
  // Position of the start target itself, which differs from s when the probe begins at a muzzle or
  // head. The up and down modes compare the end with it to decide whether a probe is needed.
  node->get_target_position(t, static_cast<int32_t>(start.target));
  switch (truncate_like_x86(relative.get(c))) {
    case RELATIVE_UP:
      // With a start at height 0 and an end at 5 the probe begins at height 6. With the end at -5
      // and the start target at 0 the answer is true without a probe. A head at 2 over a root at 0
      // with the end at 1 meets neither case and probes from the head unchanged.
      if (e.y > s.y)
        s.y = e.y + 1.0f;
      else if (t.y >= e.y)
        return true;
      break;
    case RELATIVE_DOWN:
      // A start above the end is lowered to make the probe level: from height 0 to an end at -5 it
      // runs at -5. Otherwise an end at or above the start target answers true at once.
      if (s.y > e.y)
        s.y = e.y;
      else if (e.y >= t.y)
        return true;
      break;
    case RELATIVE_FORWARD:
      // Only a start strictly above the end is probed; level counts as true.
      if (!(s.y > e.y)) return true;
      // The probe drops straight down onto the end.
      s.x = e.x;
      s.z = e.z;
      break;
    default:
      break;
  }

  // Measured after the relative mode has moved the start, so direction and length belong to the
  // adjusted segment.
  vector3d dir = vector3d_sub(e, s);
  float probe_length = dir.length();
  dir.normalize();
  const float fixed = length.get(c);
  // A nonzero fixed length keeps the direction and replaces the distance: 12 towards an end 5 away
  // carries on 7 past it. Zero means probe exactly to the end.
  if (fixed != 0.0f) {
    e = vector3d_add_scaled(s, dir, fixed);
    probe_length = fixed;
  }
  if (probe_length == 0.0f) return false;
  // The cap covers fixed lengths too: 150 becomes a segment of 99 along the same direction.
  if (probe_length > max_length) e = vector3d_add_scaled(s, dir, max_length);

  // A filter number the runtime does not map lets nothing of its half block
  // the probe, as its reject-all filter would.
  const local_collision::static_colgeom_filter_base* statics = static_filter_for(static_filter);
  if (statics == nullptr) statics = local_collision::static_filter_reject_all();
  const local_collision::entfilter_base* entities = entity_filter_for(entity_filter);
  if (entities == nullptr) entities = local_collision::entfilter_reject_all();

  local_collision_query query;
  const int32_t start_type = static_cast<int32_t>(start.target);
  // The probe may begin inside the start actor's own body, so that actor is named as the entity to
  // leave out. This has effect under the entity filter that honours the exclusion, number 1.
  if (node->target_is_actor(start_type)) {
    entity_base* from = node->get_target_entity(start_type);
    query.flags |= query_excludes_entity;
    query.excluded_entity = from != nullptr ? entity_base_from_handle(from->handle) : nullptr;
  }

  primitive_list_t pool;
  local_collision_primitive* head = local_collision_query_segment(pool, s, e, entities, statics, query);
  local_collision_segment segment{};
  segment.start = s;
  segment.end = e;
  local_collision_hit hit{};
  const bool found = local_collision_test_segment(head, segment, false, nullptr, nullptr, &hit);
  // The primitives are released before the result is examined, so the hit and the miss path both
  // give them back.
  local_collision_release(pool, &head);
  if (!found) return false;

  // ai_target_count stands for no ignored target. A slot that holds a place or nothing has no body
  // to discount either, so the hit counts.
  if (ignored == ai_target_count || node->get_target_type(static_cast<int32_t>(ignored)) != ai_target_entity)
    return true;
  const entity_base* hit_entity =
      hit.clone != nullptr ? hit.clone : hit.is_entity ? static_cast<entity_base*>(hit.object) : nullptr;
  if (hit_entity == nullptr) return true;
  // The hit entity is compared by address and not dereferenced. A hit without an entity has
  // already returned true above, so static geometry blocks whatever the ignored target is.
  return !is_or_carries(hit_entity, node->get_target_entity(static_cast<int32_t>(ignored)));
}

// ---- nav probe ----------------------------------------------------------------------------

slim_nav_probe_sense::slim_nav_probe_sense(const mString& name, const location_option_var& where,
                                           uint32_t walker_target)
    : slim_sense(name, 35), location(where), walker(walker_target) {}

const char* slim_nav_probe_sense::get_class_name() const { return "slim::slim_nav_probe_sense::cname"; }

// Overrides evaluate directly instead of compute, so the walk is done again on each call. The
// walker must be an actor before the cast below, and its core must have both the surface layer and
// a path, since the walk runs over that path's cells.
bool slim_nav_probe_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  ai_root_inode* node = c != nullptr ? c->owner_node : nullptr;
  const int32_t w_type = static_cast<int32_t>(walker);
  if (node == nullptr || !node->target_is_actor(w_type)) return false;
  auto* w = static_cast<actor*>(node->get_target_entity(w_type));
  uint32_t status = location_resolved;
  const vector3d p = location.resolve(c, &status);
  if (status != location_resolved) return false;
  ai_core* core = w->get_ai_core();
  if (core == nullptr || core->get_inode(surface_layer_kind) == nullptr || core->path == nullptr) return false;
  return ai_path_walk_from_point(*core->path, position_of(w), p, nullptr);
}

// ---- facing -------------------------------------------------------------------------------

slim_facing_target_sense::slim_facing_target_sense(const mString& name, const location_option_var& where,
                                                   const float_option_var& degrees, const flag_option_var& in_plane,
                                                   uint32_t facing_direction, uint32_t facer_target,
                                                   const flag_option_var& head)
    : slim_cached_sense(name, 36),
      location(where),
      angle(degrees),
      planar(in_plane),
      direction(facing_direction),
      facer(facer_target),
      use_head(head) {}

const char* slim_facing_target_sense::get_class_name() const { return "slim::slim_facing_target_sense::cname"; }

bool slim_facing_target_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  actor* owner = actor_owner(c);
  if (owner == nullptr) return false;
  // The owner is the facer unless the basic node's slot holds something; an empty slot or a
  // missing basic node leaves the owner in place.
  entity_base* f = owner;
  ai_core* core = owner->get_ai_core();
  ai_root_inode* basic = core != nullptr ? as_root_inode(core->get_inode(basic_node_kind)) : nullptr;
  const int32_t facer_type = static_cast<int32_t>(facer);
  if (basic != nullptr && basic->get_target_type(facer_type) != ai_target_invalid) {
    // A facer that names a place has no facing: nothing is in front of it.
    f = basic->get_target_entity(facer_type);
    if (f == nullptr) return false;
  }

  uint32_t status = location_resolved;
  const vector3d p = location.resolve(c, &status);
  if (status != location_resolved) return false;
  // Measured from the facer's own position even when the head supplies the axes below, so the head
  // changes the direction looked along but not the point looked from.
  vector3d d = vector3d_sub(p, position_of(f));

  const bool in_plane = planar.get(c);
  entity_base* axes = f;
  if (use_head.get(c)) {
    if (entity_base* head = head_of(f)) axes = head;
  }
  // A number past 5 falls back to forward, which keeps the axis lookup within its six directions.
  const int32_t dir = direction > 5 ? direction_forward : static_cast<int32_t>(direction);
  vector3d w = vector3d_unit(entity_cardinal_direction(axes, dir));
  // A zero length leaves the vector zero: a point at the facer, or straight
  // above it in the plane test, faces nowhere.
  d.normalize();
  // Both vectors lose their part along the up axis, so a height difference does not count.
  // Directions 4 and 5 are left out: the up axis flattened onto its own plane would vanish and
  // leave nothing to compare.
  if (in_plane && dir != 4 && dir != 5) {
    const vector3d u = vector3d_unit(entity_cardinal_direction(axes, direction_up));
    w = vector3d_unit(plane_project(w, u));
    d = vector3d_unit(plane_project(d, u));
  }
  // The angle is measured to each side of the direction, and a smaller angle has a larger cosine.
  // At 135 the limit is about -0.707: a point 120 degrees off gives -0.5 and passes, one 150
  // degrees off gives -0.866 and fails. A zero vector gives 0, which passes at 135 but not at 60.
  return vector3d_dot(w, d) >= std::cos(angle.get(c) * pi / 180.0f);
}

}  // namespace slim
