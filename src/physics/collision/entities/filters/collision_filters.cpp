/*
 * Decides which entities and static leaves a collision query may touch. Small tests are joined at
 * compile time by AND and OR templates into filter classes; the common combinations live once, as
 * constant-initialised objects in a table looked up by position, and the rest are instantiated
 * here by name. A test receives the candidate and the query, and several read the excluded entity,
 * the querying entity, the segment or the sphere from the query, so those fields must be filled
 * before the filter runs. Strict walkability also asks a replaceable pathfinder hook.
 */
#include "physics/collision/entities/filters/collision_filters.h"

#include <cstring>
#include <new>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/collision_geometry.h"

namespace local_collision {
namespace {

constexpr uint32_t flag_walkable_surface = 0x80;        // bit 7
constexpr uint32_t flag_collisions_on = 0x4000;         // bit 14
constexpr uint32_t flag_not_a_target = 0x20000;         // bit 17
constexpr uint32_t flag_blocks_beams = 0x80000;         // bit 19
constexpr uint32_t flag_capsule_collider = 0x10;        // bit 4, actors
constexpr uint32_t flags2_capsule_pair_rule = 0x100;    // bit 8
constexpr uint32_t flags2_auto_activate_prop = 0x800;   // bit 11
constexpr uint32_t geometry_dynamic_collision = 0x2;    // bit 1
constexpr uint32_t geometry_camera_collision = 0x10;    // bit 4
// Has the same value as flag_blocks_beams but belongs to the geometry's word, not the entity's.
// The two 0x10 constants are split in the same way, so a constant only makes sense against its own
// word.
constexpr uint32_t geometry_capsule_mark = 0x80000;     // bit 19
constexpr uint32_t damage_interface_bit = 0x1;

// The geometry's own flag word. The actors' forms of these tests read it
// through the actor physics table; the collision code has the geometry.
bool collides_with_geometry_bit(const entity_base* e, uint32_t bit) {
  const collision_geometry* g = e->get_colgeom();
  // Three things must hold: a geometry, the entity's own collision switch and the requested bit.
  // With geometry flags 0x12 both the dynamic test (0x2) and the camera test (0x10) pass; with
  // 0x10 only the camera test does; clearing 0x4000 on the entity fails both.
  return g != nullptr && (e->flags & flag_collisions_on) != 0 && (g->geometry_flags & bit) != 0;
}

// Goes by the shape kind alone: an entity whose collisions are switched off still counts as a
// capsule, and one without geometry does not.
bool is_capsule(const entity_base* e) {
  const collision_geometry* g = e->get_colgeom();
  return g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule;
}

// An actor whose flag bit 4 is set and whose geometry carries the capsule mark.
bool is_capsule_collider(const entity_base* e) {
  if (!e->is_actor() || (e->flags & flag_capsule_collider) == 0) return false;
  const collision_geometry* g = e->get_colgeom();
  return g != nullptr && (g->geometry_flags & geometry_capsule_mark) != 0;
}

// The is_entity() check guards the downcast, so it has to stay in front of it.
bool is_walkable(const entity_base* e) {
  return e->is_entity() && static_cast<const entity*>(e)->is_mesh_collider();
}


}  // namespace

bool entfilter_ENTITY::test(entity_base* e, entity_base*, const local_collision_query*) {
  return collides_with_geometry_bit(e, geometry_dynamic_collision);
}

bool entfilter_COLLIDE_CAMERA::test(entity_base* e, entity_base*, const local_collision_query*) {
  return collides_with_geometry_bit(e, geometry_camera_collision);
}

// Exact opposite of CAPSULES_ONLY. An entity without geometry is no capsule, so it passes here and
// fails there.
bool entfilter_NO_CAPSULES::test(entity_base* e, entity_base*, const local_collision_query*) { return !is_capsule(e); }

bool entfilter_CAPSULES_ONLY::test(entity_base* e, entity_base*, const local_collision_query*) { return is_capsule(e); }

bool entfilter_BLOCKS_BEAMS::test(entity_base* e, entity_base*, const local_collision_query*) {
  return (e->flags & flag_blocks_beams) != 0;
}

bool entfilter_BLOCKS_AI_LOS::test(entity_base* e, entity_base*, const local_collision_query*) {
  return e->blocks_ai_sight();
}

bool entfilter_IGNORE_VEHICLES::test(entity_base* e, entity_base*, const local_collision_query*) {
  return !e->is_vehicle();
}

// A missing interface table passes, since there is then no damage interface to find. With a table,
// mask 0x1 or 0x3 is refused and 0x2 is accepted.
bool entfilter_NON_DAMAGEABLE::test(entity_base* e, entity_base*, const local_collision_query*) {
  return e->interfaces == nullptr || (e->interfaces->mask & damage_interface_bit) == 0;
}

bool entfilter_AUTO_ACTIVATE_PROP::test(entity_base* e, entity_base*, const local_collision_query*) {
  return (e->flags2 & flags2_auto_activate_prop) != 0;
}

// The flag is a veto: bit 17 refuses even a living entity, while a clear bit still leaves the
// is_alive() condition to be met.
bool entfilter_ALLOWED_TARGET::test(entity_base* e, entity_base*, const local_collision_query*) {
  return (e->flags & flag_not_a_target) == 0 && e->is_alive();
}

// With no excluded entity the comparison is against null, so a real candidate passes.
bool entfilter_EXCLUDE_ENTITY::test(entity_base* e, entity_base*, const local_collision_query* q) {
  return e != q->excluded_entity;
}

bool entfilter_EXCLUDE_ENTITY_AND_CHILDREN::test(entity_base* e, entity_base*, const local_collision_query* q) {
  entity_base* excluded = q->excluded_entity;
  if (e == excluded) return false;
  // The null check comes first so that has_ancestor is not asked about a null ancestor; with
  // nothing excluded, the candidate is accepted.
  return excluded == nullptr || !e->has_ancestor(excluded);
}

bool entfilter_WALKABLE::test(entity_base* e, entity_base*, const local_collision_query* q) {
  const entity_base* excluded = q->excluded_entity;
  // A vehicle is considered only when the query excludes nobody or excludes the hero. With another
  // entity excluded it is refused here, even if it is a mesh collider.
  if (e->is_vehicle() && excluded != nullptr && !excluded->is_hero()) return false;
  return is_walkable(e);
}

// The hook is asked last, and only about mesh colliders. The default hook refuses a non-null
// entity, so this filter accepts no candidate until another hook is installed.
bool entfilter_STRICT_WALKABLE::test(entity_base* e, entity_base*, const local_collision_query*) {
  return is_walkable(e) && collision_filter_hooks().pathfinder_accepts_walkable_entity(e);
}

bool entfilter_VALID_COLLISION_PAIR::test(entity_base* e, entity_base*, const local_collision_query* q) {
  entity_base* o = q->querying_entity;
  // A pair needs a querying entity; without one there is nothing to pair with.
  if (o == nullptr || (o->flags & flag_collisions_on) == 0) return false;
  const bool e_capsule = is_capsule(e);
  const bool o_capsule = is_capsule(o);
  // Bit 8 in flags2 keeps its holder from pairing with capsules unless the holder is a vehicle. A
  // capsule candidate against a querying entity with flags2 0x100 stops here; if that querying
  // entity is a vehicle, the later checks decide. The next line applies the same rule with the
  // roles swapped.
  if (e_capsule && (o->flags2 & flags2_capsule_pair_rule) != 0 && !o->is_vehicle()) return false;
  if (o_capsule && (e->flags2 & flags2_capsule_pair_rule) != 0 && !e->is_vehicle()) return false;
  // Reached by two capsules only when the pair rule let them through. Both must then be actors
  // with flag bit 4 and marked geometry; a capsule against another shape skips this condition.
  if (e_capsule && o_capsule && !(is_capsule_collider(e) && is_capsule_collider(o))) return false;
  // Each side is asked about the other's handle, so either can refuse the pair. If the candidate
  // refuses, the querying entity is not asked.
  return entity_can_collide_with(e, o->handle, false) && entity_can_collide_with(o, e->handle, false);
}

// The leaf is an untyped pointer, and its method table supplies the segment test. It must
// therefore be a real subdivision leaf, and the query must carry both segment ends.
bool static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST::test(void* leaf, const local_collision_query* q) {
  return subdivision_methods_of(leaf).segment_hits(leaf, q->segment_start, q->segment_end);
}

// Reads the query's sphere centre and radius instead of its segment, so a query set up with only a
// line is not enough.
bool static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST::test(void* leaf, const local_collision_query* q) {
  return subdivision_methods_of(leaf).sphere_overlaps(leaf, q->sphere_centre, q->radius);
}

// Bit 0x10 refuses the leaf whatever else is set: flags 0x30 fail here, while 0x20 pass here and
// fail the camera filter further down.
bool static_colgeom_filter_WALKABLE::test(void* leaf, const local_collision_query*) {
  return (static_leaf_flags(leaf) & 0x10) == 0;
}

// ---- the composed filters ----

using filter_entity_no_capsules = entfilter<entfilter_AND<entfilter_ENTITY, entfilter_NO_CAPSULES>>;
using filter_exclude_entity = entfilter<entfilter_EXCLUDE_ENTITY>;
using filter_lineseg_blocks_ai_los = entfilter<entfilter_AND<entfilter_LINESEG_TEST, entfilter_BLOCKS_AI_LOS>>;
using filter_entity_lineseg = entfilter<entfilter_AND<entfilter_ENTITY, entfilter_LINESEG_TEST>>;
using filter_blocks_beams_lineseg = entfilter<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_LINESEG_TEST>>;
using filter_blocks_beams_lineseg_no_capsules =
    entfilter<entfilter_AND<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_LINESEG_TEST>, entfilter_NO_CAPSULES>>;
using filter_camera_entity_sphere =
    entfilter<entfilter_AND<entfilter_AND<entfilter_COLLIDE_CAMERA, entfilter_ENTITY>, entfilter_SPHERE_TEST>>;
using filter_camera_entity_lineseg =
    entfilter<entfilter_AND<entfilter_AND<entfilter_COLLIDE_CAMERA, entfilter_ENTITY>, entfilter_LINESEG_TEST>>;
using filter_targets_lineseg = entfilter<entfilter_AND<
    entfilter_AND<entfilter_OR<entfilter_ALLOWED_TARGET, entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_NO_CAPSULES>>,
                  entfilter_OR<entfilter_BLOCKS_BEAMS, entfilter_CAPSULES_ONLY>>,
    entfilter_LINESEG_TEST>>;
using filter_walkable = entfilter<entfilter_WALKABLE>;
using filter_auto_activate_prop = entfilter<entfilter_AUTO_ACTIVATE_PROP>;
using filter_beams_or_ai_los_lineseg = entfilter<
    entfilter_OR<entfilter_AND<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_LINESEG_TEST>, entfilter_NO_CAPSULES>,
                 entfilter_AND<entfilter_LINESEG_TEST, entfilter_BLOCKS_AI_LOS>>>;
using static_filter_line_segment = static_colgeom_filter<static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST>;
using static_filter_sphere = static_colgeom_filter<static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST>;
using static_filter_walkable = static_colgeom_filter<static_colgeom_filter_WALKABLE>;

// The classes without a shared instance; their users make their own.
template class entfilter<entfilter_AND<entfilter_ENTITY, entfilter_AND<entfilter_NO_CAPSULES,
                                                                       entfilter_EXCLUDE_ENTITY_AND_CHILDREN>>>;
template class entfilter<
    entfilter_AND<entfilter_EXCLUDE_ENTITY, entfilter_AND<entfilter_VALID_COLLISION_PAIR, entfilter_SPHERE_TEST>>>;
template class entfilter<entfilter_AND<entfilter_EXCLUDE_ENTITY, entfilter_VALID_COLLISION_PAIR>>;
template class entfilter<
    entfilter_AND<entfilter_NO_CAPSULES, entfilter_AND<entfilter_EXCLUDE_ENTITY, entfilter_VALID_COLLISION_PAIR>>>;
template class entfilter<entfilter_AND<entfilter_AND<entfilter_NO_CAPSULES, entfilter_BLOCKS_AI_LOS>,
                                       entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_LINESEG_TEST>>>;
template class entfilter<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_NO_CAPSULES>>;
template class entfilter<entfilter_CAPSULES_ONLY>;
template class entfilter<entfilter_BLOCKS_AI_LOS>;
template class entfilter<entfilter_AND<entfilter_NO_CAPSULES, entfilter_AND<entfilter_ENTITY, entfilter_COLLIDE_CAMERA>>>;
// The leading :: picks the ragdoll test declared at global scope, whose body comes after this
// namespace closes.
template class entfilter<entfilter_AND<entfilter_AND<entfilter_NO_CAPSULES, entfilter_ENTITY>, ::ragdoll_entfilter_t>>;
template class exclude_entfilter_t<entfilter_ENTITY>;
template class exclude_entfilter_t<entfilter_AND<entfilter_ENTITY, entfilter_NO_CAPSULES>>;
template class exclude_entfilter_t<
    entfilter_AND<entfilter_AND<entfilter_ENTITY, entfilter_NO_CAPSULES>, entfilter_IGNORE_VEHICLES>>;
template class exclude_entfilter_t<
    entfilter_AND<entfilter_AND<entfilter_ENTITY, entfilter_STRICT_WALKABLE>, entfilter_NO_CAPSULES>>;
template class exclude_entfilter_t<
    entfilter_AND<entfilter_AND<entfilter_AND<entfilter_ENTITY, entfilter_STRICT_WALKABLE>,
                                entfilter_AND<entfilter_NO_CAPSULES, entfilter_IGNORE_VEHICLES>>,
                  entfilter_NON_DAMAGEABLE>>;
template class static_colgeom_filter<
    static_colgeom_filter_AND<::static_colgeom_avoidance_filter, static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST>>;
template class static_colgeom_filter<
    static_colgeom_filter_AND<::static_colgeom_avoidance_filter, static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST>>;
template class static_colgeom_filter<::static_colgeom_filter_NO_CAMERA_COLLISION>;

// Where pointers are 4 bytes the object must be exactly 8 bytes, so an added member stops the
// build there. With other pointer sizes the assertion holds trivially.
static_assert(sizeof(void*) != 4 || sizeof(exclude_entfilter_t<entfilter_ENTITY>) == 8);

namespace {

// A shared instance: built before any code runs and never destroyed, so
// queries from static destructors still see live filters.
template <class T>
union immortal {
  // Being constexpr lets the instances below be constinit, so no start-up order between source
  // files can expose an unbuilt filter.
  constexpr immortal() : value() {}
  // The empty body leaves value undestroyed; calling its destructor here would end the filter's
  // life during exit.
  ~immortal() {}
  T value;
};

// The number ending each name is its position in the table below, counted from 1: shared_3 sits at
// index 2. Moving an entry changes what callers get for that position, so the names, the table and
// the shared_filter values must move together.
constinit immortal<entfilter_reject_all_t> reject_all_1;
constinit immortal<entfilter_accept_all_t> accept_all_2;
constinit immortal<filter_entity_no_capsules> shared_3;
constinit immortal<filter_exclude_entity> shared_4;
constinit immortal<filter_lineseg_blocks_ai_los> shared_5;
constinit immortal<filter_entity_lineseg> shared_6;
constinit immortal<filter_blocks_beams_lineseg> shared_7;
constinit immortal<filter_blocks_beams_lineseg_no_capsules> shared_8;
constinit immortal<filter_camera_entity_sphere> shared_9;
constinit immortal<filter_camera_entity_lineseg> shared_10;
constinit immortal<filter_targets_lineseg> shared_11;
constinit immortal<filter_walkable> shared_12;
constinit immortal<filter_auto_activate_prop> shared_13;
constinit immortal<filter_beams_or_ai_los_lineseg> shared_14;
constinit immortal<static_filter_line_segment> shared_15;
constinit immortal<static_colgeom_filter_reject_all_t> static_reject_all_16;
constinit immortal<static_colgeom_filter_accept_all_t> static_accept_all_17;
constinit immortal<static_filter_sphere> shared_18;
constinit immortal<static_filter_walkable> shared_19;

// Carries no tag saying which pointer is held. The position alone decides: entries up to
// last_entity_position use entity and later ones use leaf, so readers must check the range before
// choosing a member.
union shared_filter_entry {
  const entfilter_base* entity;
  const static_colgeom_filter_base* leaf;
};

// The table of shared filters, by position less one.
constinit const shared_filter_entry shared_filter_table[shared_filter_count] = {
    {.entity = &reject_all_1.value},  {.entity = &accept_all_2.value}, {.entity = &shared_3.value},
    {.entity = &shared_4.value},      {.entity = &shared_5.value},     {.entity = &shared_6.value},
    {.entity = &shared_7.value},      {.entity = &shared_8.value},     {.entity = &shared_9.value},
    {.entity = &shared_10.value},     {.entity = &shared_11.value},    {.entity = &shared_12.value},
    {.entity = &shared_13.value},     {.entity = &shared_14.value},    {.leaf = &shared_15.value},
    {.leaf = &static_reject_all_16.value}, {.leaf = &static_accept_all_17.value}, {.leaf = &shared_18.value},
    {.leaf = &shared_19.value},
};
// Both lookups split the table at this position. An entity filter added after the current last one
// has to go before the first leaf filter, and this constant must then name it.
constexpr uint32_t last_entity_position = shared_entfilter_beams_or_ai_los_lineseg;

}  // namespace

// Position 3 reads index 2, the entity filter without capsules. Position 0 and the static filters'
// positions give null, which keeps a leaf pointer from being read as an entity filter.
const entfilter_base* shared_entfilter(shared_filter position) {
  if (position < 1 || position > last_entity_position) return nullptr;
  return shared_filter_table[position - 1].entity;
}

// Position 0 needs no check of its own because it already falls below the boundary. Position 19
// reads index 18, the walkable leaf filter.
const static_colgeom_filter_base* shared_static_filter(shared_filter position) {
  if (position <= last_entity_position || position > shared_filter_count) return nullptr;
  return shared_filter_table[position - 1].leaf;
}

// These four index the table directly with fixed positions, so they skip the range checks and do
// not return null.
const entfilter_base* entfilter_reject_all() { return shared_filter_table[shared_entfilter_reject_all - 1].entity; }
const entfilter_base* entfilter_accept_all() { return shared_filter_table[shared_entfilter_accept_all - 1].entity; }
const static_colgeom_filter_base* static_filter_reject_all() {
  return shared_filter_table[shared_static_filter_reject_all - 1].leaf;
}
const static_colgeom_filter_base* static_filter_accept_all() {
  return shared_filter_table[shared_static_filter_accept_all - 1].leaf;
}

}  // namespace local_collision

// Reads the same flags2 bit as the capsule pair rule, but refuses the entity outright, with no
// exception for vehicles and no look at its shape.
bool ragdoll_entfilter_t::test(entity_base* e, entity_base*, const local_collision_query*) {
  return (e->flags2 & 0x100) == 0;
}

bool static_colgeom_filter_NO_CAMERA_COLLISION::test(void* leaf, const local_collision_query*) {
  return (static_leaf_flags(leaf) & 0x20) == 0;
}

// Independent of the camera bit: leaf flags 0x220 fail both filters, while 0x20 fail only the
// camera one.
bool static_colgeom_avoidance_filter::test(void* leaf, const local_collision_query*) {
  return (static_leaf_flags(leaf) & 0x200) == 0;
}

uint16_t static_leaf_flags(const void* leaf) {
  uint16_t word;
  // The flags are the two bytes at offset 2 of the leaf, so the leaf must be non-null with at
  // least four readable bytes. Copying them avoids any alignment or aliasing demand on the untyped
  // pointer. The bytes are taken in the machine's order: 20 02 reads as 0x0220 on a little-endian
  // one.
  std::memcpy(&word, static_cast<const uint8_t*>(leaf) + 2, sizeof(word));
  return word;
}

namespace {
constexpr collision_filter_services collision_filter_defaults = [] {
  collision_filter_services s = answering_nothing<collision_filter_services>();
  // Replaces the generic empty answer for this hook: true for null and false for a real entity, so
  // strict walkability stays closed by default.
  s.pathfinder_accepts_walkable_entity = [](const entity_base* e) { return e == nullptr; };
  return s;
}();
}  // namespace

// Constant initialisation puts the defaults in place before dynamic initialisers run, so a filter
// used during start-up already finds a hook to call.
constinit service_table<collision_filter_services> collision_filter_hooks{collision_filter_defaults};
