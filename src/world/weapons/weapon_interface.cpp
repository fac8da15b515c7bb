#include "world/weapons/weapon_interface.h"

#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"

weapon_interface::weapon_interface()
    : holder(0), weapon_flags(0), settle_timer(0), shown(0), pad_25{}, flags(0), flags2(0), description{},
      attached(0), pad_attached{}, description_id(0) {}

weapon_interface* create_weapon_interface_on_demand(entity_base* e) {
  return static_cast<weapon_interface*>(interface_table_get_or_create(
      e, interface_type_weapon, []() -> generic_interface* { return new weapon_interface(); }));
}

entity_base* weapon_interface_extender::set_owner(entity_base* e) {
  owner = e;
  weapon = create_weapon_interface_on_demand(e);
  return e;
}

namespace {

// The gun registry: head, tail and count under one lock.
struct gun_registry {
  recursive_lock lock;
  gun_weapon_interface* head;
  gun_weapon_interface* tail;
  uint32_t count;
};
gun_registry g_guns{};

}  // namespace

gun_weapon_interface::gun_weapon_interface()
    : next(nullptr), prev(nullptr), list(nullptr), pending_hits(nullptr), damage(10), muzzle_offset(0, 0, 0),
      aim_target(0), aim_point(0, 0, 0), aim_point_set(0), pad_aim{}, clip_size(-1), rounds(0), shots_fired(0),
      range(-1.0f), homing_rate(0.0f), shot_beam{}, sight_beam{}, bolts(nullptr) {
  set_description_defaults();
  shot_beam.set_defaults();
  sight_beam.set_defaults();
  shot_beam.owner = this;
  sight_beam.owner = this;
  rounds = clip_size;
  pending_hits = new std::vector<gun_pending_hit>;
  bolts = new std::vector<blaster_beam*>;
  link();
}

void gun_weapon_interface::set_description_defaults() {
  refire_interval = 0.0f;
  cooldown = 0.0f;
  spread = 0.0f;
  pellets = 1;
  strong_hit_count = -1;
  fire_fx.sound_event = string_hash("fire").value;
  ricochet_fx.sound_event = string_hash("ricochet").value;
  bodyhit_fx.sound_event = string_hash("bodyhit").value;
  blast_radius = -1.0f;
  direct_blast_scale = 1.0f;
  bolt_tail_length = 8.0f;
  impulse = 20.0f;
  reaction_pair_a[0] = reaction_pair_a[1] = -4;
  reaction_pair_b[0] = reaction_pair_b[1] = -2;
  reaction_pair_c[0] = reaction_pair_c[1] = 0;
  needs_cock = 0;
  empty_clicked = 0;
  shot_hit = 0;
  top_priority = 0;
  max_penetrations = 1;
  max_hits_per_victim = 1;
  active_frames = 0.0f;
  priority = 0.0f;
}

entity_base* gun_weapon_interface::set_owner(entity_base* e) {
  weapon_interface_extender::set_owner(e);
  if (weapon == nullptr) return e;
  weapon->flags &= ~(0x40u | 0x8u);
  // A gun taking a second owner gives its first pool reference back, so
  // the pool's count stays one per gun.
  gun_beam_pool_release(shot_beam.pool, this);
  const bool fires_bolts = (weapon->flags & 0x80u) != 0;
  shot_beam.pool = gun_beam_pool_acquire(weapon->description_id, fires_bolts, fires_bolts ? 10 : 5);
  return e;
}

void gun_weapon_interface::release_beams() {
  shot_beam.release(this);
  sight_beam.release(this);
  delete bolts;
  bolts = nullptr;
  delete pending_hits;
  pending_hits = nullptr;
}

void gun_weapon_interface::get_muzzle_point(vector3d& out) const { point_in_weapon_frame(muzzle_offset, out); }

void gun_weapon_interface::get_sight_point(vector3d& out) const { point_in_weapon_frame(sight_beam.origin_offset, out); }

void gun_weapon_interface::point_in_weapon_frame(const vector3d& o, vector3d& out) const {
  vector3d at(0.0f, 0.0f, 0.0f);
  if (owner == nullptr) {
    out = o;
    return;
  }
  owner->get_abs_position(at);
  const matrix4x4* r = owner->world_po;
  if (r == nullptr) {
    out = vector3d(at.x + o.x, at.y + o.y, at.z + o.z);
    return;
  }
  out = vector3d(at.x + o.x * r->m[0][0] + o.y * r->m[1][0] + o.z * r->m[2][0],
                 at.y + o.x * r->m[0][1] + o.y * r->m[1][1] + o.z * r->m[2][1],
                 at.z + o.x * r->m[0][2] + o.y * r->m[1][2] + o.z * r->m[2][2]);
}

void gun_weapon_interface::start_aim_beam() {
  if (weapon == nullptr || weapon->holder == 0 || entity_base_from_handle(weapon->holder) == nullptr) return;
  if ((weapon->flags & 0x10u) == 0) return;
  if (entity_base_from_handle(sight_beam.current_beam) == nullptr)
    sight_beam.current_beam = gun_beam_make_entity("gun_beam");
  weapon->flags |= 0x40u;
}

void gun_weapon_interface::stop_aim_beam() {
  gun_beam_destroy_entity(sight_beam.current_beam);
  sight_beam.current_beam = 0;
  if (weapon != nullptr) weapon->flags &= ~0x40u;
}

void thrown_weapon_interface::launch(uint32_t target, const vector3d& target_position) {
  ++launches;
  last_target = target;
  last_target_position = target_position;
  last_direction = local_fire_direction;
  last_speed = launch_speed;
}

gun_weapon_interface::~gun_weapon_interface() {
  unlink();
  release_beams();
}

void gun_weapon_interface::post_unmash() {
  weapon_interface_extender::post_unmash();
  owner = nullptr;
  weapon = nullptr;
  next = nullptr;
  prev = nullptr;
  list = nullptr;
  cooldown = 0.0f;
  rounds = clip_size;
  needs_cock = 0;
  empty_clicked = 0;
  shot_hit = 0;
  shots_fired = 0;
  aim_target = 0;
  aim_point = vector3d(0, 0, 0);
  fire_fx.post_unmash();
  ricochet_fx.post_unmash();
  impact_fx.post_unmash();
  bodyhit_fx.post_unmash();
  pending_hits = new std::vector<gun_pending_hit>;
  shot_beam.bind_texture();
  sight_beam.bind_texture();
  shot_beam.owner = this;
  sight_beam.owner = this;
  bolts = new std::vector<blaster_beam*>;
  link();
}

void gun_weapon_interface::release_members() {
  unlink();
  release_beams();
  fire_fx.release();
  ricochet_fx.release();
  impact_fx.release();
  bodyhit_fx.release();
  owner = nullptr;
  weapon = nullptr;
}

void gun_weapon_interface::link() {
  recursive_lock_guard guard(&g_guns.lock);
  if (list != nullptr) return;
  prev = g_guns.tail;
  next = nullptr;
  if (g_guns.tail != nullptr)
    g_guns.tail->next = this;
  else
    g_guns.head = this;
  g_guns.tail = this;
  list = &g_guns;
  ++g_guns.count;
}

void gun_weapon_interface::unlink() {
  recursive_lock_guard guard(&g_guns.lock);
  if (list != &g_guns) return;
  if (prev != nullptr)
    prev->next = next;
  else
    g_guns.head = next;
  if (next != nullptr)
    next->prev = prev;
  else
    g_guns.tail = prev;
  next = nullptr;
  prev = nullptr;
  list = nullptr;
  --g_guns.count;
}

void gun_weapon_interfaces_frame_advance(float dt) {
  frame_trace("gun_weapon_interfaces_frame_advance", dt);
  recursive_lock_guard guard(&g_guns.lock);
  // A gun's update may take a gun out of the registry (its own entity
  // destroyed by the shot), so the next one is read first.
  for (gun_weapon_interface* g = g_guns.head; g != nullptr;) {
    gun_weapon_interface* following = g->next;
    g->frame_advance(dt);
    g = following;
  }
}

recursive_lock* gun_weapon_lock() { return &g_guns.lock; }

uint32_t gun_weapon_interface_count() {
  recursive_lock_guard guard(&g_guns.lock);
  return g_guns.count;
}

void item_holder_chain_set(weapon_interface* holder, uint32_t value) {
  // Each entity carries at most one weapon interface, so a chain without a
  // loop visits at most one per entity slot; a chain that loops back (bad
  // data) ends there instead of spinning.
  constexpr uint32_t max_links = 25600;
  weapon_interface* w = holder;
  for (uint32_t links = 0; w != nullptr && links < max_links; ++links) {
    w->holder = value;
    entity_base* weapon_entity = w->get_owner();
    if (weapon_entity == nullptr || !interface_table_has(weapon_entity, interface_type_thrown_weapon)) return;
    auto* thrown =
        static_cast<thrown_weapon_interface*>(entity_get_interface(weapon_entity, interface_type_thrown_weapon));
    entity_base* item = entity_base_from_handle(thrown->submunition_item);
    if (item == nullptr || !interface_table_has(item, interface_type_weapon)) return;
    w = static_cast<weapon_interface*>(entity_get_interface(item, interface_type_weapon));
  }
}
