/*
 * Places weapons in a holder's hand or holster, shows and hides them, and advances them and the
 * guns beside them by scaled time steps. Constructors and post_unmash link objects into two
 * registries, destructors and release_members unlink them, and the frame functions walk them.
 * Placement runs through attach_to_holder and make_po_from_euler; visibility is recorded in shown,
 * which frame_advance enforces while the holder handle resolves. A gun finds its weapon_interface
 * in set_owner, so its beam pool, aim beam and ranking depend on that call. Ranking guns and
 * unlinking one share the g_guns lock.
 */
#include "world/weapons/weapon_interface.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/angles.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/runtime/interface_frames.h"
#include "interfaces/time_interface.h"
#include "render/entity_draw/camera_render_globals.h"
#include "world/weapons/weapon_registry.h"

void weapon_attach_info::set_defaults() {
  key = resource_key();
  id = string_hash_id();
  value_a = 0.0f;
  value_b = 30.0f;
  // Bit 16 (attach_never_shown) is clear in 0x4084, so a weapon left at these defaults may be
  // shown by draw and show.
  attach_flags = 0x4084;
  hand_bone = resource_key(compute_string_hash("bip01 r hand"), 0);
  hand_scale = 1.0f;
  hand_rotation = vector3d(0, 0, 0);
  hand_offset = vector3d(0, 0, 0);
  holster_bone = resource_key();
  holster_scale = 1.0f;
  holster_rotation = vector3d(0, 0, 0);
  holster_offset = vector3d(0, 0, 0);
}

namespace {
weapon_registry<weapon_interface> g_weapons{};
}  // namespace

weapon_interface::weapon_interface()
    : next(nullptr), prev(nullptr), list(nullptr), name(), description_id(0), attach(), list_a{}, list_b{}, holder(0), flags(0),
      settle_timer(0), shown(0), pad_shown{}, weapon_flags(0), flags2(0), description{}, attached(0),
      pad_attached{} {
  // The defaults go in before the link, so the registry receives an object whose placement is
  // already filled in.
  attach.set_defaults();
  g_weapons.link(this);
}

// Unlinking comes first, so a later registry walk does not meet an object whose lists are gone.
weapon_interface::~weapon_interface() {
  g_weapons.unlink(this);
  list_a.release();
  list_b.release();
  owner = nullptr;
}

// The five calls share info and take the stored parts in turn, so their order must match the
// stored layout. Each list has its count handled before its contents.
void weapon_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  name.unmash(info, owner_object, section);
  list_a.unmash_count(info, owner_object, section);
  list_a.unmash(info, owner_object, section);
  list_b.unmash_count(info, owner_object, section);
  list_b.unmash(info, owner_object, section);
}

// The in-place constructor leaves most words as they were stored, so run-time state is reset here
// by hand. next, prev and list must be null before the link at the end, because the stored values
// are not live pointers.
void weapon_interface::post_unmash() {
  entity_interface::post_unmash();
  // Marks the object as loaded rather than built with new; the gun's release_members tests the
  // same field to decide whether to finalize its strings.
  constructed = 0;
  owner = nullptr;
  next = nullptr;
  prev = nullptr;
  list = nullptr;
  holder = 0;
  settle_timer = 0.0f;
  shown = 0;
  // Just the drawn bit goes. The other bits are weapon data, such as the aim beam and bolt bits
  // the guns read, and must survive loading.
  flags &= ~flag_drawn;
  weapon_flags = 0;
  flags2 = 0;
  for (uint32_t& word : description) word = 0;
  attached = 0;
  g_weapons.link(this);
}

void weapon_interface::release_members() {
  g_weapons.unlink(this);
  name.finalize();
  list_a.release();
  list_b.release();
  settle_timer = 0.0f;
  owner = nullptr;
}

void bind_weapon_interface_mash_classes() {
  mash_bind_class<weapon_interface>();
  // Thrown weapons load in place with their entity's interface table too.
  mash_bind_class<thrown_weapon_interface>();
}

// Picks the clock in order: no time interface means the world factor, the full form takes the
// interface's frame delta, and the reduced form takes its weapon delta. With dt 0.02 and a weapon
// delta of 0.5 the reduced step is 0.01. A null owner falls to the world factor.
float owner_scaled_step(entity_base* owner, float dt, bool reduced) {
  generic_interface* time = owner != nullptr && interface_table_has(owner, interface_type_time)
                                ? entity_get_interface(owner, interface_type_time)
                                : nullptr;
  if (time == nullptr) return dt * time_interface_world_factor(reduced);
  if (!reduced) return dt * time_interface_get_frame_delta(time);
  // Only a time_interface has a factor to give; anything else of its type id
  // runs the owner at the rate it is given.
  if (!time->is_a(time_interface::mash_class_hash)) return dt;
  // The cast relies on the is_a test above; the type id alone does not prove the class.
  return dt * static_cast<time_interface*>(time)->get_frame_delta_weapon();
}

void weapon_interfaces_frame_update(float dt) {
  // The step is worked out per weapon, so two weapons can advance by different times in the same
  // call when their owners run on different clocks.
  g_weapons.for_each([dt](weapon_interface* w) { w->frame_advance(owner_scaled_step(w->get_owner(), dt, false)); });
}

uint32_t weapon_interface_count() { return g_weapons.size(); }

// The position row and the corner element are scaled too, unlike in make_po_from_euler, so the
// result is a weighted matrix and not a scaled placement. Each element depends on its own
// counterpart alone, so out and in may be the same matrix.
matrix4x4& matrix4x4_scaled(matrix4x4& out, const matrix4x4& in, float scale) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = in.m[r][c] * scale;
  return out;
}

// Scale touches the three axis rows and not the offset. With zero angles, scale 2 and offset (1,
// 0, 0), the diagonal becomes 2, 2, 2, 1 and the last row (1, 0, 0, 1). All sixteen elements are
// written, so out needs no initial value.
matrix4x4& make_po_from_euler(matrix4x4& out, const vector4& offset, const vector3d& angles, float scale) {
  matrix4x4 rx, ry, rz, xy, r;
  // Turning by an angle about a negated axis equals turning by the negated angle about the
  // positive one; flipping an axis here would mirror that angle in all stored placements.
  matrix4x4_from_axis_angle(rx, vector3d(-1.0f, 0.0f, 0.0f), angles.x);
  matrix4x4_from_axis_angle(ry, vector3d(0.0f, -1.0f, 0.0f), angles.y);
  matrix4x4_from_axis_angle(rz, vector3d(0.0f, 0.0f, -1.0f), angles.z);
  // Rotations do not commute, so this product order is part of what the stored angles mean.
  // Changing it alters placements that turn about more than one axis.
  matrix4x4_multiply(xy, rx, ry);
  matrix4x4_multiply(r, xy, rz);
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) out.m[row][c] = r.m[row][c] * scale;
    out.m[row][3] = 0.0f;
  }
  out.m[3][0] = offset.x;
  out.m[3][1] = offset.y;
  out.m[3][2] = offset.z;
  out.m[3][3] = 1.0f;
  return out;
}

namespace {

// Shown: out of hiding, then visible; hidden: invisible, then out of sight.
void show_entity(entity_base* e) {
  // set_suspended is reached through entity, so the kind is tested before the cast; for any other
  // entity_base just the visibility changes.
  if (e->is_entity()) static_cast<entity*>(e)->set_suspended(false);
  e->set_visible(true, false);
}
void hide_entity(entity_base* e) {
  e->set_visible(false, false);
  if (e->is_entity()) static_cast<entity*>(e)->set_suspended(true);
}
void file_in_regions(entity_base* e) {
  if (e->is_entity()) static_cast<entity*>(e)->request_region_update();
}
bool visible_now(const entity_base* e) {
  // Both bits matter because hide_entity changes visibility and suspension separately; an entity
  // that is flagged visible but suspended counts as not visible.
  return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & entity_base::flags2_suspended) == 0;
}
uint32_t render_color_of(const entity_base* e) {
  // A holder that is not an entity has no colour to ask for and counts as opaque white, so its
  // weapon gets alpha 255.
  return e->is_entity() ? static_cast<const entity*>(e)->get_render_color() : 0xFFFFFFFFu;
}

}  // namespace

void weapon_interface::attach_to_holder(const resource_key& bone, float scale, const vector3d& offset,
                                        const vector3d& rotation) {
  if (owner == nullptr) return;
  if (entity_base* h = entity_base_from_handle(holder)) {
    entity_base* parent = h;
    // Flavor 9 is what licenses the cast to conglomerate. A negative member index or a null member
    // leaves the holder itself as the parent.
    if (h->get_flavor() == 9) {
      auto* body = static_cast<conglomerate*>(h);
      const int16_t index = body->find_member_index(bone.name);
      if (entity_base* member = index >= 0 ? body->get_member_entity(index) : nullptr) parent = member;
    }
    owner->set_parent(parent);
  }
  // Placement data is in degrees while make_po_from_euler wants radians: 90 becomes about 1.571.
  const vector3d radians(rotation.x * radians_per_degree, rotation.y * radians_per_degree,
                         rotation.z * radians_per_degree);
  matrix4x4 po;
  make_po_from_euler(po, vector4(offset.x, offset.y, offset.z, 0.0f), radians, scale);
  // The transform is relative to the parent, so the parent is chosen and set before it.
  owner->set_rel_po(po);
}

entity_base* weapon_interface::aim_reference(entity_base* fallback) const {
  // The handle is resolved on each call, so once the holder is gone the next aim falls through to
  // the fallback without anyone clearing the handle.
  if (entity_base* h = entity_base_from_handle(holder)) return h;
  return fallback != nullptr ? fallback : owner;
}

namespace {

// With w at 0 the position row adds nothing, so only the axes act. If the z axis is stretched to
// length 2, local (0, 0, 1) comes out with length 1 when orthonormal is set and length 2 when it
// is not.
vector3d turned_by_axes(const vector3d& local, const entity_base* e, bool orthonormal) {
  if (e == nullptr || e->world_po == nullptr) return local;
  // A copy, because orthonormalizing in place would strip the scale from the entity's own world
  // transform.
  matrix4x4 axes = *e->world_po;
  if (orthonormal) matrix4x4_orthonormalize(axes);
  const vector4 r = vector4_transform(vector4(local.x, local.y, local.z, 0.0f), axes);
  return vector3d(r.x, r.y, r.z);
}

}  // namespace

vector3d weapon_interface::aim_direction(const vector3d& local, entity_base* fallback) const {
  return turned_by_axes(local, aim_reference(fallback), true);
}

vector3d weapon_interface::aim_direction_raw(const vector3d& local, entity_base* fallback) const {
  return turned_by_axes(local, aim_reference(fallback), false);
}

// Two exclusive modes: a live holder dictates visibility and fade, otherwise a running settle
// timer does. With neither, the weapon's visibility is left as it stands.
void weapon_interface::frame_advance(float dt) {
  if (owner == nullptr) return;
  physical_interface* body = find_physical_interface(owner);
  if (entity_base* h = entity_base_from_handle(holder)) {
    // A held weapon moves with its holder, never by its own physics.
    if (body != nullptr) body->flags &= ~1u;
    if (visible_now(h) && shown != 0)
      show_entity(owner);
    else
      hide_entity(owner);
    if (owner->is_entity()) {
      auto* weapon_entity = static_cast<entity*>(owner);
      // Only the top byte is taken from the holder. Holder colour 0x80FFFFFF and weapon colour
      // 0xFF102030 give 0x80102030, so the weapon fades along but keeps its own tint.
      const uint32_t alpha = render_color_of(h) >> 24;
      weapon_entity->set_render_color((weapon_entity->get_render_color() & 0x00FFFFFFu) | (alpha << 24));
    }
    // Returning here freezes the settle timer while the weapon is held.
    return;
  }
  if (settle_timer <= 0.0f || body == nullptr) return;
  // The clamp stores an exact 0, which the equality test below relies on. With 0.01 left and a
  // step of 0.02 the timer becomes 0 and not -0.01.
  settle_timer = settle_timer - dt > 0.0f ? settle_timer - dt : 0.0f;
  if ((body->flags & 1u) != 0) {
    vector3d v;
    body->get_velocity(v);
    // Compares squared speed with 0.25 squared, which avoids a square root. The timer test ends
    // the settling of a weapon that keeps moving.
    if (v.x * v.x + v.y * v.y + v.z * v.z <= 0.0625f || settle_timer == 0.0f) {
      settle_timer = 0.0f;
      body->flags &= ~1u;
      file_in_regions(owner);
    }
  }
  // The bit is read again because the block above may just have cleared it; a weapon that comes to
  // rest is therefore hidden in the same frame.
  if ((body->flags & 1u) != 0)
    show_entity(owner);
  else
    hide_entity(owner);
}

// The owner must not be null; draw and holster check it before calling.
void weapon_interface::show_attached(bool show_it) {
  const bool may_show = show_it && (attach.attach_flags & attach_never_shown) == 0;
  if (may_show)
    show_entity(owner);
  else
    hide_entity(owner);
  file_in_regions(owner);
  // Stores the permitted result and not the request, so frame_advance keeps a weapon with bit 16
  // hidden on later frames.
  shown = may_show ? 1 : 0;
}

void weapon_interface::draw(bool show_it) {
  entity_base* h = entity_base_from_handle(holder);
  if (owner != nullptr && h != nullptr) {
    // A holder that is not a conglomerate has no bones to look up, so it gets an empty key and the
    // weapon hangs on the holder itself.
    attach_to_holder(h->get_flavor() == 9 ? attach.hand_bone : resource_key(), attach.hand_scale, attach.hand_offset,
                     attach.hand_rotation);
    show_attached(show_it);
  } else if (owner != nullptr && show_it && (attach.attach_flags & attach_never_shown) == 0) {
    show_entity(owner);
    shown = 1;
  }
  // A gun just taken from the holster is ready at once and not firing.
  if ((flags & flag_drawn) == 0)
    if (gun_weapon_interface* gun = gun_weapon_of(owner)) {
      gun->cooldown = 0.0f;
      gun->stop_firing();
    }
  // Set after the test above, so drawing a weapon that is already drawn neither resets its gun's
  // cooldown nor stops its fire.
  flags |= flag_drawn;
}

void weapon_interface::holster(bool show_it) {
  entity_base* h = entity_base_from_handle(holder);
  if (owner != nullptr) {
    // Without a holster bone the weapon is hidden whatever show_it says, and its parent and local
    // transform stay as they were.
    if (attach.holster_bone.name == 0) {
      hide_entity(owner);
      shown = 0;
    } else if (h != nullptr && h->get_flavor() == 9) {
      attach_to_holder(attach.holster_bone, attach.holster_scale, attach.holster_offset, attach.holster_rotation);
      show_attached(show_it);
    } else {
      // A plain holder has no bone to hang it on: it leaves sight.
      if (h != nullptr)
        attach_to_holder(resource_key(), attach.holster_scale, attach.holster_offset, attach.holster_rotation);
      if (show_it) {
        hide_entity(owner);
        shown = 0;
      }
    }
  }
  // Runs whether or not the weapon was drawn, so a holstered gun keeps neither an aim beam nor a
  // running trigger.
  if (gun_weapon_interface* gun = gun_weapon_of(owner)) {
    gun->stop_aim_beam();
    gun->stop_firing();
  }
  flags &= ~flag_drawn;
}

// Unlike holster, this leaves flag_drawn set, so a later show can tell that the weapon is in the
// hand and bring its aim beam back.
void weapon_interface::hide() {
  if (owner != nullptr) hide_entity(owner);
  shown = 0;
  if (gun_weapon_interface* gun = gun_weapon_of(owner)) {
    if ((flags & flag_drawn) != 0) gun->stop_aim_beam();
    gun->stop_firing();
  }
}

void weapon_interface::show() {
  if (owner != nullptr && (attach.attach_flags & attach_never_shown) == 0) {
    show_entity(owner);
    shown = 1;
  }
  if (gun_weapon_interface* gun = gun_weapon_of(owner)) {
    if ((flags & flag_drawn) != 0) gun->start_aim_beam();
    gun->stop_firing();
  }
}

void weapon_interface::set_shown(bool on) {
  // Switching on reveals just a weapon already meant to be visible; with shown at 0 the call hides
  // it either way.
  const bool visible = on && shown != 0;
  if (owner != nullptr) {
    if (visible)
      show_entity(owner);
    else
      hide_entity(owner);
  }
  if (gun_weapon_interface* gun = gun_weapon_of(owner)) {
    if ((flags & flag_drawn) != 0) {
      if (visible)
        gun->start_aim_beam();
      else
        gun->stop_aim_beam();
    }
    gun->stop_firing();
  }
}

// An interface already in the entity's table is reused, so the gun, thrown and melee kinds on one
// entity share a single weapon_interface and its flag word. A new one joins g_weapons in its
// constructor.
weapon_interface* create_weapon_interface_on_demand(entity_base* e) {
  return static_cast<weapon_interface*>(interface_table_get_or_create(
      e, interface_type_weapon, []() -> generic_interface* { return new weapon_interface(); }));
}

entity_base* weapon_interface_extender::set_owner(entity_base* e) {
  owner = e;
  // A borrowed pointer: the extender's destructor clears it and does not delete what it points to.
  weapon = create_weapon_interface_on_demand(e);
  return e;
}

namespace {
weapon_registry<gun_weapon_interface> g_guns{};
// The guns one frame of the guns' job ranks: kept between frames so that it
// only grows to the most guns ever considered at once. A gun leaving the
// registry during the job is blanked here, so that no later step of the
// job reaches it. Never freed, as guns may leave at exit after statics go.
std::vector<gun_weapon_interface*>& considered_guns() {
  static auto* guns = new std::vector<gun_weapon_interface*>;
  return *guns;
}
}  // namespace

gun_weapon_interface::gun_weapon_interface()
    : next(nullptr), prev(nullptr), list(nullptr), pending_hits(nullptr), rounds(0), shots_fired(0), aim_target(0),
      aim_point(0, 0, 0), shot_beam{}, sight_beam{}, bolts(nullptr), pad_shot_hit(0), aim_point_set(0),
      pad_run_time{} {
  // Must run before rounds is taken from clip_size below. With the default clip of -1, rounds
  // starts at -1 as well.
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
  damage = 10;
  word_36 = -1;
  word_40 = 0.0f;
  // Here -1 means there is no clip. The same value makes range fall back to 300, turns off strong
  // hits in strong_hit_count and turns off area damage in blast_radius.
  clip_size = -1;
  range = -1.0f;
  word_68 = 1.0f;
  muzzle_offset = vector3d(0, 0, 0);
  homing_rate = 0.0f;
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
  // The base call fills in weapon, which the lines below read and write.
  weapon_interface_extender::set_owner(e);
  if (weapon == nullptr) return e;
  // Clears the sight-on and strong-hit bits, which are states of use, and keeps the rest: 0x1D8
  // becomes 0x190.
  weapon->flags &= ~(0x40u | 0x8u);
  // A gun taking a second owner gives its first pool reference back, so
  // the pool's count stays one per gun.
  gun_beam_pool_release(shot_beam.pool, this);
  const bool fires_bolts = (weapon->flags & 0x80u) != 0;
  // description_id and the bolt bit are read at this moment, so both must be in place before the
  // owner is set; changing them later does not move the gun to another pool.
  shot_beam.pool = gun_beam_pool_acquire(weapon->description_id, fires_bolts, fires_bolts ? 10 : 5);
  return e;
}

void gun_weapon_interface::release_beams() {
  shot_beam.release(this);
  sight_beam.release(this);
  // Frees the list and not the beams it points to. Clearing the pointer matters because
  // release_members and the destructor both come here, and deleting null does nothing.
  delete bolts;
  bolts = nullptr;
  delete pending_hits;
  pending_hits = nullptr;
}

void gun_weapon_interface::get_muzzle_point(vector3d& out) const { point_in_weapon_frame(muzzle_offset, out); }

void gun_weapon_interface::get_sight_point(vector3d& out) const { point_in_weapon_frame(sight_beam.origin_offset, out); }

// Adds the offset along the owner's world axis rows to its absolute position. With the owner at
// (5, 0, 0) and its x axis along world y, offset (1, 0, 0) lands at (5, 1, 0). The axes are not
// normalised, so a scaled weapon scales its muzzle offset. Without a world transform the offset is
// added unturned, and without an owner it is returned as it is.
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
  // A nonzero handle is not enough: the holder must still resolve, so a dropped gun or one whose
  // holder is gone starts no beam.
  if (weapon == nullptr || weapon->holder == 0 || entity_base_from_handle(weapon->holder) == nullptr) return;
  if ((weapon->flags & 0x10u) == 0) return;
  if (entity_base_from_handle(sight_beam.current_beam) == nullptr)
    sight_beam.current_beam = gun_beam_make_entity("gun_beam");
  // This bit alone is enough for gun_considered, so the gun is advanced each pass while the beam
  // is on. It is set even when a live beam is reused.
  weapon->flags |= 0x40u;
}

void gun_weapon_interface::stop_aim_beam() {
  gun_beam_destroy_entity(sight_beam.current_beam);
  sight_beam.current_beam = 0;
  if (weapon != nullptr) weapon->flags &= ~0x40u;
}

// The gun leaves the registry before its vectors go, so the frame pass cannot pick it up half torn
// down.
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
  // A loaded gun starts with a full clip, whatever count was stored.
  rounds = clip_size;
  needs_cock = 0;
  empty_clicked = 0;
  shot_hit = 0;
  shots_fired = 0;
  aim_target = 0;
  aim_point = vector3d(0, 0, 0);
  aim_point_set = 0;
  for (weapon_fx_record* r : effect_records()) r->post_unmash();
  // The stored word is overwritten without a delete, since it never pointed to a live vector;
  // bolts is treated the same way below.
  pending_hits = new std::vector<gun_pending_hit>;
  shot_beam.bind_texture();
  sight_beam.bind_texture();
  shot_beam.owner = this;
  sight_beam.owner = this;
  bolts = new std::vector<blaster_beam*>;
  // Linked last, because from here on the frame pass can reach the gun and use the vectors and
  // beams prepared above.
  link();
}

void gun_weapon_interface::unmash(mash_info& info, void* owner_word, uint32_t section) {
  script_function.unmash(info, owner_word, section);
  for (weapon_fx_record* r : effect_records()) r->unmash(info, owner_word, section);
  // The second textures come after every effect record's name; a fault in
  // the shot beam's leaves the sight beam unread.
  if (shot_beam.unmash(info, owner_word, section)) sight_beam.unmash(info, owner_word, section);
}

void gun_weapon_interface::release_members() {
  unlink();
  release_beams();
  for (weapon_fx_record* r : effect_records()) r->release();
  // A loaded gun's strings lie in its pack and are let go here; a
  // constructed one lets go of its own in its destructor.
  if (constructed == 0) {
    for (weapon_fx_record* r : effect_records()) r->script_function.finalize();
    script_function.finalize();
  }
  owner = nullptr;
  weapon = nullptr;
}

void bind_gun_weapon_mash_classes() { mash_bind_class<gun_weapon_interface>(); }

void gun_weapon_interface::link() { g_guns.link(this); }

void gun_weapon_interface::unlink() {
  // Another thread waits here until a running frame pass ends, while a gun destroyed from within
  // that pass gets through because the lock is recursive.
  recursive_lock_guard guard(&g_guns.lock);
  g_guns.unlink(this);
  for (gun_weapon_interface*& g : considered_guns())
    if (g == this) g = nullptr;
}

bool gun_rank_greater(const gun_weapon_interface* a, const gun_weapon_interface* b) {
  // The strict comparison makes equal sums compare false both ways, as the sort requires. Time in
  // use counts as much as the target: 10 frames with score 5 rank below 3 frames with score 20,
  // but 20 frames with score 5 rank above them.
  return a->active_frames + a->priority > b->active_frames + b->priority;
}

namespace {

// The guns per frame that may sweep their bolts.
constexpr size_t top_guns = 4;

bool gun_considered(const gun_weapon_interface* g) {
  if (g->weapon == nullptr) return false;
  const uint32_t f = g->weapon->flags;
  if ((f & (gun_weapon_interface::flag_sight_on | gun_weapon_interface::flag_firing)) != 0) return true;
  if ((f & gun_weapon_interface::flag_bolts) == 0 || g->bolts == nullptr || g->bolts->empty()) return false;
  return entity_base_from_handle(g->bolts->back()->beam) != nullptr;
}

// The score of a gun aimed at t: a target on screen weighs five times one
// off it, the weight falls off from 20 to 100 units from the camera, and
// the hero always counts for something.
float gun_target_score(const entity_base* t) {
  const float weight = t->is_culled() ? 4.0f : 20.0f;
  vector3d at(0, 0, 0);
  t->get_abs_position(at);
  // Works on squared distance, so 400 and 10000 stand for 20 and 100 units. The clamp keeps the
  // falloff between 0 and 1.
  const float d2 = std::clamp(vector3d_length_squared(vector3d_sub(at, camera_position())), 400.0f, 10000.0f);
  // At 60 units the square is 3600 and the falloff 1 - 3200 / 9600, about 0.67, so a drawn target
  // scores about 13.3 and a culled one about 2.7.
  float score = (1.0f - (d2 - 400.0f) / 9600.0f) * weight;
  if (t->is_hero()) score += 5.0f;
  return score;
}

}  // namespace

void gun_weapon_interfaces_frame_advance(float dt) {
  frame_trace("gun_weapon_interfaces_frame_advance", dt);
  // Triggers take the same lock, so no shot from a job lands mid-ranking.
  recursive_lock_guard guard(&g_guns.lock);
  std::vector<gun_weapon_interface*>& considered = considered_guns();
  considered.clear();
  g_guns.for_each([&considered](gun_weapon_interface* g) {
    if (!gun_considered(g)) {
      // One pass without being considered wipes the standing, so active_frames counts an unbroken
      // run.
      g->active_frames = 0.0f;
      g->priority = 0.0f;
      return;
    }
    g->active_frames += 1.0f;
    const entity_base* target = entity_base_from_handle(g->aim_target);
    // Without a live target the last score stays until the gun drops out of consideration.
    if (target != nullptr) g->priority = gun_target_score(target);
    considered.push_back(g);
  });
  // The count can be fixed here because unlink blanks entries and does not erase them, so the
  // indices below stay valid.
  const size_t n = considered.size();
  // Every considered gun is ranked, however many there are; equals keep
  // their registry order.
  std::stable_sort(considered.begin(), considered.end(), gun_rank_greater);
  // No null test is needed yet: the lock is held and no gun has been advanced since the list was
  // filled.
  for (size_t i = 0; i < std::min(n, top_guns); ++i) considered[i]->top_priority = 1;
  // The four best first, then the rest: every considered gun moves on.
  for (size_t i = 0; i < n; ++i) {
    gun_weapon_interface* g = considered[i];
    // Advancing one gun may remove another that is still waiting in the list; its slot is then
    // null and is skipped.
    if (g != nullptr) g->frame_advance(owner_scaled_step(g->get_owner(), dt, true));
  }
  // Drops the pointers so that none outlives the pass, while the vector keeps its capacity for the
  // next one.
  considered.clear();
}

recursive_lock* gun_weapon_lock() { return &g_guns.lock; }

uint32_t gun_weapon_interface_count() { return g_guns.size(); }

void item_holder_chain_set(weapon_interface* holder, uint32_t value) {
  // Each entity carries at most one weapon interface, so a chain without a
  // loop visits at most one per entity slot; a chain that loops back (bad
  // data) ends there instead of spinning.
  constexpr uint32_t max_links = 25600;
  weapon_interface* w = holder;
  for (uint32_t links = 0; w != nullptr && links < max_links; ++links) {
    // Written before the chain is tested, so the first weapon takes the value even when it has no
    // thrown interface. For a cluster weapon whose item carries no further item, the loop writes
    // two holders and returns. A value of 0 clears the chain in the same way.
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

gun_weapon_interface* gun_weapon_of(entity_base* e) {
  // Accepting null lets draw, holster, hide and show pass owner along without a check of their
  // own.
  if (e == nullptr || !interface_table_has(e, interface_type_gun_weapon)) return nullptr;
  return static_cast<gun_weapon_interface*>(entity_get_interface(e, interface_type_gun_weapon));
}
