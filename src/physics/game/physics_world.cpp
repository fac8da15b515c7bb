// The physics frame and the entity records (see physics_world.h).

#include "physics/game/physics_world.h"

#include <cmath>
#include <cstring>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/math/matrix4x4.h"
#include "core/math/transform_routines.h"
#include "core/math/vector3d.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "physics/engine/phys_world.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/phys_game_calls.h"
#include "physics/game/ragdoll/ragdoll.h"

// The physical interface's members are null without an installer (their
// callers test them); the ragdolls' answer zero or nothing; a moved body
// keeps the world's time and nothing is written back; no actor stands.
constexpr phys_interface_services phys_interface_defaults = [] {
  phys_interface_services s{};
  s.velocity = no_answer<vector4, physical_interface*>;
  s.set_up_pendulums = no_answer<uint32_t, physical_interface*, float>;
  s.set_substep_limit = no_answer<void, physical_interface*, float>;
  s.frame_delta = [](entity_base*) { return 1.0f; };
  s.global_time_factor = [] { return 1.0f; };
  s.move_to = no_answer<void, entity_base*, const matrix4x4&, float, vector3d&>;
  s.set_velocity = no_answer<void, entity_base*, const vector3d&>;
  s.standing_facts = no_answer<bool, entity_base*, capsule_standing_facts*>;
  s.combat_priority = [](entity_base*) -> int32_t { return -1; };
  s.physical_flags = no_answer<uint32_t, entity_base*>;
  s.physical_velocity = [](entity_base*) { return vector3d(0, 0, 0); };
  s.record_collision = [](entity_base*, const vector3d&, const vector3d&, uint32_t) {};
  s.vehicle_wheels = no_answer<phys_vehicle*, entity_base*>;
  s.vehicle_mode = [](entity_base*) -> int32_t { return -1; };
  return s;
}();
constinit service_table<phys_interface_services> phys_interface_hooks{phys_interface_defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared phys_interface_combat_priority_declared{
    phys_interface_hooks, "combat_priority", "the AI core keeps no combat priority"};

// The pulse-sum bytes of each of the engine's two buffers; a setting of its
// own so that it can be raised without touching the other counts.
int32_t g_phys_num_pulse_sum = 623616;

namespace {

// Records are kept under the owner, so every member of a conglomerate leads to the same record. A
// member that reports no owner stands for itself, and null passes straight through.
entity_base* owner_of(entity_base* entity) {
  if (entity == nullptr || !entity->is_member()) return entity;
  entity_base* owner = entity->get_conglom_owner();
  return owner != nullptr ? owner : entity;
}

// A null answer tells phys_entity_write_back to stop after the entity itself, without walking its
// children. The owner must not be null here.
entity_base* conglomerate_of(entity_base* owner) { return owner->is_conglomerate() ? owner : nullptr; }

physical_interface* interface_of(entity_base* entity) {
  if (entity == nullptr || phys_interface_hooks().find == nullptr) return nullptr;
  return phys_interface_hooks().find(entity);
}

// Poses keep their translation in row 3, so the last column of a plain transform is 0, 0, 0, 1.
// Null is accepted because the write-back passes an entity's matrices before testing them.
void force_w_column(matrix4x4* m) {
  if (m == nullptr) return;
  m->m[0][3] = 0.0f;
  m->m[1][3] = 0.0f;
  m->m[2][3] = 0.0f;
  m->m[3][3] = 1.0f;
}

}  // namespace

// The inverse of the local-times-parent product in phys_body_write_back: with an unrotated parent
// at x 10, a world x of 12 gives a local x of 2. The parent and its world_po must both exist, and
// the parent's w column is rewritten on the way.
void phys_pose_relative_to_parent(matrix4x4& out, const matrix4x4& world, entity_base* parent) {
  force_w_column(parent->world_po);
  transform_relative_to(out, world, *parent->world_po);
}

// TODO(weapons): the parent-link lock's own walk over the conglomerate
// members.
void phys_entity_update_after_move(entity_base* entity) {
  // Only direct children outside the conglomerate are refreshed here. The members are posed by
  // phys_entity_write_back, which phys_write_back_all calls before this.
  for (entity_base* child = entity->first_child; child != nullptr; child = child->next_sibling)
    if (!child->is_member()) child->refresh_child_transforms();
  entity->mark_attached_moved();
}

namespace {

// Losing the region freezes an entity, and so does its owner losing it. Otherwise the height
// decides: a y of -1000.5 is frozen, exactly -1000 is not.
bool frozen(entity_base* entity, const matrix4x4& world) {
  if (entity->lacks_region()) return true;
  if (entity->is_member()) {
    entity_base* owner = entity->get_conglom_owner();
    if (owner != nullptr && owner->lacks_region()) return true;
  }
  return world.m[3][1] < -1000.0f;
}

}  // namespace

// ---- set-up, frame and shut-down ----

phys_mem_info physics_world_mem_info() {
  phys_mem_info info;
  info.m_num_rigid_body = 672;
  info.m_num_user_rigid_body = 100;
  // Read at the time of the call, so a changed setting counts from the next physics_world_setup
  // and does not resize a world that already stands.
  info.m_num_pulse_sum = g_phys_num_pulse_sum;
  info.m_num_rbc_point = 100;
  info.m_num_rbc_hinge = 0;
  info.m_num_rbc_dist = 100;
  info.m_num_rbc_ragdoll = 144;
  info.m_num_rbc_wheel = 200;
  info.m_num_rbc_angular_actuator = 144;
  info.m_num_rbc_contact = 1856;
  return info;
}

void physics_world_setup() {
  // Records point into the world's pools, so a new world starts them afresh.
  phys_world_destroy();
  // The tree's nodes are the entity records themselves, so the root has to be dropped together
  // with the pool. A root left behind would lead lookups into records that have been reset.
  g_phys_entity_map_root = nullptr;
  g_phys_entity_records.reset();
  g_phys_body_records.reset();
  g_gjk_cache_records.reset();
  ragdolls_reset();
  phys_start_queue.count = 0;

  const phys_mem_info info = physics_world_mem_info();
  if (phys_world_create(info) == nullptr) {
    debug_printf("physics_world_setup: no memory for the physics world (%u bytes); physics stays off.",
                 phys_world_block_size(info));
    return;
  }
  phys_world_set_max_substep(physics_world_max_substep);
  phys_world_set_substep_callback(&physics_substep_collide);
  phys_world_set_solver_count(physics_world_solver_count);
}

void physics_world_shutdown() {
  // The shut-down hook that runs first has nothing to do: nothing is handed
  // back before the world goes.
  phys_world_destroy();
  // The pools are reset whole instead of destroying record by record, since the world that held
  // the bodies is already gone and there is nothing left to release them into.
  g_phys_entity_map_root = nullptr;
  g_phys_entity_records.reset();
  g_phys_body_records.reset();
  g_gjk_cache_records.reset();
  ragdolls_reset();
  phys_actor_caches_reset();  // followers and actor bodies went with the world
}

void rigid_body_entities_frame_advance(float dt) { frame_trace("rigid_body_entities_frame_advance", dt); }

void physics_world_step(float dt) {
  frame_trace("physics_world_step", dt);
  // Written as a negated comparison so that NaN is refused along with zero and negative times; the
  // second test refuses infinity. A refused frame does none of the steps below, so nothing is
  // written back either.
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  phys_world* w = g_phys_world;
  if (w == nullptr) return;

  for (int32_t i = 0; i < w->bodies.count; ++i) rigid_body_speed_limit(phys_pool_at<rigid_body>(w->bodies, i));  // 1
  // Paired with the reset at the end of the frame. There is no return between the two, and a new
  // early exit would have to reset the scratch memory as well.
  phys_world_set_scratch(g_phys_scratch_block, phys_scratch_block_bytes);  // 2
  follower_frame_update(dt);                                               // 3
  // Runs ahead of the world step so that the step finds this frame's gravity. The frozen flag it
  // reads was left by the previous frame's write-back, so a body that freezes now loses its
  // gravity one frame later.
  phys_update_body_gravity();                                              // 4
  ragdolls_frame_drive(dt);                                                // 5
  phys_world_step(dt);                                                     // 6
  ragdolls_frame_after(dt);                                                // 7
  // Has to follow the world step, because it copies the poses of the bodies into their entities
  // and may release bodies that have come to rest.
  phys_write_back_all();                                                   // 8
  follower_prune(dt);                                                      // 9
  gjk_pair_cache_age();                                                    // 10
  key_base_sweep();                                                        // 11
  moving_actor_body_sweep();
  phys_world_reset_scratch();  // 12
}

// ---- entity records ----

phys_entity_record* phys_entity_map_find(entity_base* entity) {
  entity_base* owner = owner_of(entity);
  if (owner == nullptr) return nullptr;
  return phys_avl_find<phys_entity_record, phys_entity_map_traits>(g_phys_entity_map_root, uintptr_t(owner));
}

// False when no hook is installed. A true answer sends phys_entity_start round its loop again
// while the pool is full, so a hook should answer true only when it has really given something up.
bool prop_physics_evict_oldest() {
  return phys_interface_hooks().evict_oldest != nullptr && phys_interface_hooks().evict_oldest();
}

// Finds or makes the one record of the entity's owner, then adds bodies to it. The result is null
// when no record could be had or when a new record found the body pool full; a record without
// bodies can still come back if that pool has room.
phys_entity_record* phys_entity_start(entity_base* entity, uint32_t mode, const vector4* velocity, float spin,
                                      const vector4* reference) {
  if (entity == nullptr) return nullptr;
  physics_lock_scope lock;
  entity_base* owner = owner_of(entity);
  phys_entity_record* record = phys_entity_map_find(owner);
  const bool made = record == nullptr;
  if (record != nullptr) {
    // The mode is replaced, not merged: bits from an earlier start are lost unless the caller
    // passes them again.
    record->mode = mode;
  } else {
    while (g_phys_entity_records.full() && prop_physics_evict_oldest()) {
    }
    record = g_phys_entity_records.take();
    // Nothing could be evicted: the start builds nothing.
    if (record == nullptr) return nullptr;
    // The owner's address is the key in the tree, so it is set before the insertion and must not
    // change until the record is erased.
    record->owner = owner;
    record->mode = mode;
    record->first = nullptr;
    record->last = nullptr;
    record->body_count = 0;
    phys_avl_insert<phys_entity_record, phys_entity_map_traits>(&g_phys_entity_map_root, record);
  }

  phys_entity_add_bodies(owner, conglomerate_of(owner), record, velocity, spin, reference);

  // A new record that got no body because the body pool stayed full after
  // eviction is not kept: the caller sees that nothing started.
  if (made && record->body_count == 0 && g_phys_body_records.full()) {
    // Erased from the tree before it returns to the pool, because the tree links run through the
    // record. A record that existed before this call is never dropped here.
    phys_avl_erase<phys_entity_record, phys_entity_map_traits>(&g_phys_entity_map_root, uintptr_t(owner));
    g_phys_entity_records.free(record);
    return nullptr;
  }

  // With several bodies and no reference from the caller, all of them share one point just above
  // the owner's origin: an owner at (4, 2, 7) gives (4, 2.001, 7). The loop covers the whole
  // chain, including bodies from earlier starts.
  if (reference == nullptr && record->body_count > 1 && owner->world_po != nullptr) {
    const matrix4x4& po = *owner->world_po;
    const vector3d raised(po.m[3][0], po.m[3][1] + 0.001f, po.m[3][2]);
    for (phys_body_record* b = record->first; b != nullptr; b = b->next) b->reference = raised;
  }
  return record;
}

void phys_entity_record_destroy(phys_entity_record* record) {
  physics_lock_scope lock;
  // Makes a second destroy of the same record harmless: once it is back in the pool, the call ends
  // here.
  if (!g_phys_entity_records.in_use(record)) return;
  phys_body_record* b = record->first;
  while (b != nullptr) {
    // Read before the release, after which the body record can no longer be relied on for its
    // link.
    phys_body_record* next = b->next;
    phys_body_release(b);
    b = next;
  }
  record->first = nullptr;
  record->last = nullptr;
  record->body_count = 0;
  // Needs the record's owner as the key, so it comes before the record is freed.
  phys_avl_erase<phys_entity_record, phys_entity_map_traits>(&g_phys_entity_map_root, uintptr_t(record->owner));
  g_phys_entity_records.free(record);
}

// One missing or moving body is enough for false. A record with no bodies counts as stable, since
// the loop finds nothing against it.
bool phys_entity_record_is_stable(const phys_entity_record* record) {
  for (const phys_body_record* b = record->first; b != nullptr; b = b->next)
    if (b->body == nullptr || (b->body->flags & rigid_body_stable) == 0) return false;
  return true;
}

bool entity_physics_flag_test(entity_base* entity) {
  entity_base* e = owner_of(entity);
  if (e == nullptr) return false;
  // The flags tested are the owner's, so a member answers for its whole conglomerate and its own
  // flags play no part.
  if ((e->flags & entity_base::flag_visible) == 0 || (e->flags2 & entity_base::flags2_suspended) != 0) return false;
  return (e->flags2 & entity_base::flags2_mesh_collision) != 0;
}

// ---- starting props ----

bool phys_start_prop(entity_base* entity, uint32_t flag) {
  if (entity == nullptr) return false;
  const vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  physical_interface* pi = interface_of(entity);
  // An entity with a physical interface is started through the hooks alone: without a start hook
  // the answer is false and no plain record is made. A prop already running answers true and is
  // not started again.
  if (pi != nullptr) {
    if (phys_interface_hooks().is_prop_physics_running != nullptr &&
        phys_interface_hooks().is_prop_physics_running(pi))
      return true;
    return phys_interface_hooks().start_prop_physics != nullptr &&
           phys_interface_hooks().start_prop_physics(pi, zero, 0.0f, 0, 1, 1, flag);
  }
  // The two mode bits work together: phys_body_write_back lets each body go once it is stable, and
  // phys_write_back_all then destroys the emptied record. The flag argument does not reach this
  // path.
  return phys_entity_start(entity, phys_mode_release_at_rest | phys_mode_destroy_when_empty, &zero, 0.0f,
                           nullptr) != nullptr;
}

// Leaves the queue filled; phys_start_queue_clear empties it, and a second call before that would
// try the same entities again.
void phys_start_queued_props() {
  for (int32_t i = 0; i < phys_start_queue.count; ++i) phys_start_prop(phys_start_queue.entities[i], 0);
}

void phys_start_queue_clear() { phys_start_queue.count = 0; }

// ---- write-back ----

void phys_write_back_all() {
  int32_t i = 0;
  while (i < g_phys_entity_records.count()) {
    phys_entity_record* record = g_phys_entity_records.at(i);
    entity_base* owner = record->owner;
    // Shared by reference through the whole recursion below, so that it moves along the body chain
    // as the entity tree is walked.
    phys_body_record* cursor = record->first;
    phys_entity_write_back(owner, conglomerate_of(owner), record, cursor);
    entity_mark_moved(owner->handle);
    if (owner->is_actor()) owner->flags2 |= entity_base::flags2_transform_changed;  // actor::mark_displaced
    phys_entity_update_after_move(owner);
    if (record->body_count == 0 && (record->mode & phys_mode_destroy_when_empty) != 0) {
      // The last record in use moves into this position: look at it again.
      phys_entity_record_destroy(record);
      continue;
    }
    ++i;
  }
}

void phys_entity_write_back(entity_base* entity, entity_base* conglomerate, phys_entity_record* record,
                            phys_body_record*& cursor) {
  // A one-time skip: the owner is reached first, so the bit is cleared there and the return leaves
  // out the whole tree for this frame.
  if ((record->mode & phys_mode_skip_write_back) != 0) {
    record->mode &= ~phys_mode_skip_write_back;
    return;
  }
  phys_body_write_back(entity, record, cursor);
  if (conglomerate == nullptr) return;
  for (entity_base* child = entity->first_child; child != nullptr; child = child->next_sibling) {
    if (child->get_conglom_owner() != conglomerate) continue;
    // Without a cursor no member can match a body, so each takes the bodyless branch of
    // phys_body_write_back, where its world pose stands and the local one is worked out anew.
    if ((record->mode & phys_mode_members_keep_world) != 0) cursor = nullptr;
    if ((child->flags2 & entity_flags2_has_body) != 0 && cursor != nullptr && cursor->entity != child) {
      // The chain need not follow the order of the children. The next record is tried first as the
      // cheap guess, then the chain from its start; if none belongs to the child, the cursor stays
      // put and the child is posed as bodyless.
      if (cursor->next != nullptr && cursor->next->entity == child) {
        cursor = cursor->next;
      } else {
        for (phys_body_record* b = record->first; b != nullptr; b = b->next) {
          if (b->entity == child) {
            cursor = b;
            break;
          }
        }
      }
    }
    phys_entity_write_back(child, conglomerate, record, cursor);
  }
}

// Poses one entity in one of two directions. With a body at the cursor, the body gives the world
// pose and the local one follows; without one, the local pose normally gives the world pose.
// Parents are visited before their children, so the parent's world pose is already current.
void phys_body_write_back(entity_base* entity, phys_entity_record* record, phys_body_record*& cursor) {
  force_w_column(entity->world_po);
  force_w_column(entity->local_po);
  entity_base* parent = entity->parent;
  const bool has_parent = parent != nullptr && parent->world_po != nullptr;

  if (cursor != nullptr && cursor->entity == entity) {
    phys_body_record* b = cursor;
    // Moved on before anything else, since this body may be released further down and the walk
    // must not stand on it.
    cursor = cursor->next;
    rigid_body* rb = b->body;
    if (rb != nullptr && entity->world_po != nullptr) {
      matrix4x4& world = *entity->world_po;
      // The offset is applied first, in the body's own frame: an offset of y -1 on an unrotated
      // body at (5, 3, 0) puts the entity at (5, 2, 0).
      matrix4x4_multiply(world, b->offset, rb->pose);
      // Both pointers may name the same matrix, and writing the relative pose would then overwrite
      // the world pose just computed.
      if (entity->local_po != nullptr && entity->local_po != entity->world_po) {
        if (has_parent)
          phys_pose_relative_to_parent(*entity->local_po, world, parent);
        else
          std::memcpy(entity->local_po, &world, sizeof(matrix4x4));
      }

      if (frozen(entity, world)) {
        rb->flags |= rigid_body_frozen;
        // From the second frozen write-back in a row the body stops dead.
        if (++b->frozen_count >= 2) {
          rb->velocity = vector4(0.0f, 0.0f, 0.0f, 0.0f);
          rb->angular_velocity = vector4(0.0f, 0.0f, 0.0f, 0.0f);
          rb->force = vector4(0.0f, 0.0f, 0.0f, 0.0f);
          rb->torque = vector4(0.0f, 0.0f, 0.0f, 0.0f);
        }
      } else {
        rb->flags &= ~rigid_body_frozen;
        // Starting again from zero keeps the count to unbroken runs: frozen, free, frozen leaves
        // it at 1, and the body keeps its velocity.
        b->frozen_count = 0;
      }

      // Comes last so that the resting pose is already in the entity when its body goes. The body
      // is unlinked while its links still hold, then released.
      if ((rb->flags & rigid_body_stable) != 0 && (record->mode & phys_mode_release_at_rest) != 0) {
        phys_body_chain_unlink(record, b);
        phys_body_release(b);
      }
    }
  } else if (entity->world_po != nullptr && entity->local_po != nullptr && entity->world_po != entity->local_po) {
    if (has_parent) {
      // Under an unrotated parent at x 10, a member with local x 2 normally lands at world x 12.
      // When members keep their world pose, one at world x 5 stays there and its local x becomes
      // -5.
      if ((record->mode & phys_mode_members_keep_world) != 0)
        phys_pose_relative_to_parent(*entity->local_po, *entity->world_po, parent);
      else
        matrix4x4_multiply(*entity->world_po, *entity->local_po, *parent->world_po);
    } else {
      std::memcpy(entity->world_po, entity->local_po, sizeof(matrix4x4));
    }
  }

  // actor::mark_displaced sets the same bit for actors.
  entity->flags2 |= entity_base::flags2_transform_changed;
}

// ---- gravity ----

namespace {

// What the gravity step found for each record's entity, by the record's
// place in its pool, and the services' generation it was found at: the
// step runs every frame over every prop, and asking the interface tables
// each time takes each table's lock, whose line the frame's jobs took
// meanwhile when they looked up the same entities.
struct found_interface {
  // Compared on each lookup because a pool place can be taken over by a record for another entity.
  entity_base* entity;
  uint32_t generation;
  // Null is kept as well, so an entity without an interface is not asked about again while its
  // generation stands.
  physical_interface* pi;
};
found_interface g_owner_interfaces[decltype(g_phys_entity_records)::capacity];
found_interface g_body_interfaces[decltype(g_phys_body_records)::capacity];

physical_interface* interface_of_kept(entity_base* entity, found_interface& kept) {
  const phys_interface_services& s = phys_interface_hooks();
  if (entity == nullptr || s.find == nullptr) return nullptr;
  if (s.find_generation == nullptr) return s.find(entity);
  // Taken before the lookup, so a change that falls between the two leaves an old generation
  // beside the answer and the next call asks again. Generation 0 is never matched, which makes
  // every such call a fresh lookup.
  const uint32_t generation = s.find_generation(entity);
  if (generation != 0 && kept.entity == entity && kept.generation == generation) return kept.pi;
  kept = {entity, generation, s.find(entity)};
  return kept.pi;
}

}  // namespace

void phys_update_body_gravity() {
  const phys_interface_services& s = phys_interface_hooks();
  for (int32_t i = 0; i < g_phys_entity_records.count(); ++i) {
    phys_entity_record* record = g_phys_entity_records.at(i);
    physical_interface* owner_pi =
        interface_of_kept(record->owner, g_owner_interfaces[record - g_phys_entity_records.records]);
    for (phys_body_record* b = record->first; b != nullptr; b = b->next) {
      rigid_body* rb = b->body;
      if (rb == nullptr) continue;
      physical_interface* body_pi =
          b->entity == record->owner ? owner_pi
                                     : interface_of_kept(b->entity, g_body_interfaces[b - g_phys_body_records.records]);
      // Only the body's own interface is asked, without falling back to the owner's, and this
      // comes before the frozen test, so frozen bodies are included.
      if (body_pi != nullptr && s.apply_pendulums != nullptr) s.apply_pendulums(body_pi, rb);

      if ((rb->flags & rigid_body_frozen) != 0) {
        rb->gravity_scale = 0.0f;
        continue;
      }
      // Tested after the frozen case, so a frozen body loses its gravity even when its interface
      // sets it.
      if ((rb->flags & rigid_body_gravity_by_interface) != 0) continue;
      physical_interface* pi = body_pi != nullptr ? body_pi : owner_pi;
      if (pi == nullptr) {
        // Neither the body nor its owner has an interface: gravity points straight down at a fixed
        // scale of 2.
        rb->gravity_direction = vector4(0.0f, -1.0f, 0.0f, 0.0f);
        rb->gravity_scale = 2.0f;
        continue;
      }
      vector4 g = s.gravity_vector != nullptr ? s.gravity_vector(pi) : vector4(0.0f, -1.0f, 0.0f, 0.0f);
      g.w = 0.0f;
      rb->gravity_direction = g;
      const uint32_t flags = s.flags != nullptr ? s.flags(pi) : 0;
      const float fall = s.fall_time != nullptr ? s.fall_time(pi) : 0.0f;
      // Gravity needs the on bit, no suppressed bit and no running fall time: with the on bit set
      // and a fall time of 0.5 the scale is still 0. Without a flags hook the flags read 0, so the
      // scale is 0 too.
      const bool on = (flags & physical_interface_gravity_on) != 0 && (flags & physical_interface_gravity_suppressed) == 0 &&
                      !(fall > 0.0f);
      rb->gravity_scale = on && s.get_gravity != nullptr ? s.get_gravity(pi) : 0.0f;
    }
  }
}
