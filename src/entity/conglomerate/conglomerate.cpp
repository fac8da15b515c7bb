/*
 * Implements an actor built from member entities and, optionally, a skeleton of bones, from
 * loading through transforms, visibility and bounds to release. Loading goes in steps: unmash
 * reads the image and checks its indices, post_unmash takes the shared tables and links members to
 * parents, and setup then gathers facts about the members. Members and bones share one signed
 * index range, with members first and bones after them, and special values stand for the
 * conglomerate itself and for no match. Index lookups depend on bound_, which is set only once the
 * loaded tables have passed their checks. Bones become entities on demand, and those links must be
 * refreshed whenever bone matrices change. Shown state and bounding radius are cached behind flag
 * bits that visibility and pose changes reset.
 */
#include "entity/conglomerate/conglomerate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "entity/actor/actor_services.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/entity_world_services.h"
#include "resources/mash/mash_info.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr uint32_t attachment_item_size = 304;
constexpr uint32_t variant_interface_bit = 1u << 12;

// Reads an element count, then points the vector at elements lying in the image instead of copying
// them. The image therefore has to outlive the vector's use of them.
template <class T>
void take_matrices(mash_vector<T>& v, mash_info& info, uint32_t section, uint32_t alignment) {
  v.count = info.read_prefix();
  v.data = nullptr;
  if (v.count != 0) {
    v.data = reinterpret_cast<T*>(info.take_array(section, alignment, v.count, sizeof(T)));
    // A failed read leaves an empty vector, so a later loop over count does not follow a null
    // pointer.
    if (v.data == nullptr) v.count = 0;
  }
  v.capacity = v.count;
  // The extent is the byte distance from the vector's own header to the read position after its
  // elements. With the header at 0x100 and the position at 0x340 it is 0x240.
  v.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&v));
}

// A shared table behind its marker: the 8-byte reference, the vector header,
// its count and its elements.
template <class T>
shared_table_ref<T>* take_shared(mash_info& info, uint32_t section, uint32_t alignment) {
  // Null means either that the table is absent or that it could not be read. The caller tells the
  // two apart by info.ok(), which unmash tests before any table is used.
  if (!info.read_presence()) return nullptr;
  auto* ref = reinterpret_cast<shared_table_ref<T>*>(info.take(section, 4, sizeof(shared_table_ref<T>)));
  auto* vec = reinterpret_cast<mash_vector<T>*>(info.take(section, 4, sizeof(mash_vector<T>)));
  if (ref == nullptr || vec == nullptr) return nullptr;
  take_matrices(*vec, info, section, alignment);
  ref->table = vec;
  // No use is counted while reading. post_unmash takes the references, after the load has been
  // accepted.
  ref->count = 0;
  ref->owned = 0;
  return ref;
}

template <class T>
uint32_t table_count(const shared_table_ref<T>* ref) {
  return ref != nullptr && ref->table != nullptr ? ref->table->count : 0;
}

template <class T>
void take_ref(shared_table_ref<T>* ref) {
  if (ref != nullptr) ref->take();
}

// The list is made on first use, so a null list stands for an empty one. Entries are borrowed
// pointers in order of arrival, and an entity already present is not added twice.
void list_add_unique(conglomerate_entity_list*& list, entity_base* e) {
  if (list == nullptr) list = new conglomerate_entity_list();
  if (std::find(list->begin(), list->end(), e) == list->end()) list->push_back(e);
}

// Removing the last entry leaves an empty list rather than a null one, which is why is_collidable
// tests for both.
void list_remove(conglomerate_entity_list* list, entity_base* e) {
  if (list == nullptr) return;
  auto it = std::find(list->begin(), list->end(), e);
  if (it != list->end()) list->erase(it);
}

bool visible_state(const entity_base* e) {
  return (e->flags & entity_base::flag_visible) != 0 && (e->flags2 & entity_base::flags2_suspended) == 0;
}

// Needs static storage because get_member_name hands out its address when an index matches
// nothing.
const uint32_t empty_name = 0;

}  // namespace

conglomerate::~conglomerate() {
  // Links are taken apart while the members still exist. The members go next and the matrix arrays
  // after them, because each loaded member's world_po and local_po point into those arrays.
  teardown(false);
  // The destructor of a heap conglomerate frees what release would keep.
  release_member_entities();
  member_world.release();
  member_local.release();
  bone_matrices.release();
  target_bones.release();
  shared_table_release(further_u8_b);
  shared_table_release(further_u8_a);
  shared_table_release(further_matrices);
  shared_table_release(further_u16);
  shared_table_release(skeleton_table);
  shared_table_release(member_parents);
  shared_table_release(default_locals);
}

// ---- loading ----

void conglomerate::unmash(mash_info& info, void* owner, uint32_t section) {
  // The reads follow the image's layout, the base actor's part first. Moving, adding or dropping
  // one shifts every later read in the section, and so does changing an alignment.
  actor::unmash(info, owner, section);
  if (const uint8_t* word = info.take(section, 4, 4)) std::memcpy(&conglomerate_flags, word, 4);
  members.unmash_count(info, this, section);
  members.unmash(info, this, section);
  // A member's bytes are the conglomerate's from the moment they are read,
  // whatever its stored flags say: releasing it must never free them, even
  // when the load stops before the members are bound.
  for (uint32_t i = 0; i < members.count; ++i)
    if (entity_base* e = members.data[i]; e != nullptr && members.lies_in_place(e))
      e->flags2 = (e->flags2 & ~flags2_image_heap_copy) | flags2_image_not_owned;
  take_matrices(member_world, info, section, 16);
  take_matrices(member_local, info, section, 16);
  take_matrices(bone_matrices, info, section, 16);
  default_locals = take_shared<matrix4x4>(info, section, 16);
  member_parents = take_shared<uint8_t>(info, section, 1);
  skeleton_table = take_shared<bone_record>(info, section, 4);
  take_matrices(target_bones, info, section, 2);
  further_u16 = take_shared<uint16_t>(info, section, 2);
  further_matrices = take_shared<matrix4x4>(info, section, 16);
  further_u8_a = take_shared<uint8_t>(info, section, 1);
  further_u8_b = take_shared<uint8_t>(info, section, 1);
  attachment_items = nullptr;
  if (info.read_presence()) {
    // TODO(ai): an attachment item's 304 bytes have a layout that only the
    // item's own reader knows, and it is not known: the items are passed over
    // as they lie and none is kept.
    info.take(section, 4, 20);
    // The items are unused, but their bytes must still be consumed, because the members' trigger
    // boxes are read next from the same section. For three items that is 12 bytes of 4-byte
    // entries and 912 bytes of items. The loop stops at the first failed read, so a corrupt count
    // does not keep it running.
    const uint32_t n = info.read_prefix();
    info.take_array(section, 4, n, 4);
    for (uint32_t i = 0; i < n && info.ok(); ++i) info.take(section, 4, attachment_item_size);
  }
  // Binding starts only if every read so far went well, since it follows the tables without asking
  // again whether they were cut short.
  if (info.ok() && bind_loaded_members(info, section)) return;
  // Nothing of the conglomerate lives yet but the handles its walk took.
  for (uint32_t i = 0; i < members.count; ++i)
    if (members.data[i] != nullptr) {
      entity_handle_release(&members.data[i]->handle);
      members.data[i]->handle = 0;
    }
  // With the count at zero, later loops, including those of teardown and the destructor, do not
  // visit members whose handles are already gone.
  members.count = 0;
  info.fail(mash_fault_overrun);
}

skeleton_view conglomerate::skeleton_of() const {
  // The member count is kept even when no bones are reported, because it marks where bone indices
  // would start.
  if (!bound_ || skeleton_table == nullptr || skeleton_table->table == nullptr) return {nullptr, 0, members.count, 0};
  return {skeleton_table->table->data, skeleton_table->table->count, members.count, bone_matrices.count};
}

uint32_t conglomerate::bone_count() const { return skeleton_of().bone_count; }

// Gives a record only for bones. With 5 members, index 7 is the bone at position 2, while index 3
// is a member and gives null. Values from 0x8000 up turn negative in the cast and so fall below
// the member count.
const bone_record* conglomerate_member_record(const conglomerate* g, uint16_t index) {
  if (g == nullptr || index == 0xFFFF) return nullptr;
  const int16_t member = static_cast<int16_t>(index);
  const skeleton_view bones = g->skeleton_of();
  if (member < static_cast<int32_t>(bones.member_count)) return nullptr;
  return skeleton_bone(bones, member);
}

// Works in two passes: it first checks every table size and index, then points members at their
// matrices. bound_ stays 0 during the checks, so an early failure leaves index lookups switched
// off.
bool conglomerate::bind_loaded_members(mash_info& info, uint32_t section) {
  // Keeps the id as loaded, so find_member_index still recognises the conglomerate by it if id
  // changes later.
  own_id = id;
  // These two bits describe the members as setup finds them, so stored values are dropped.
  conglomerate_flags &= ~(cflag_member_colgeom | cflag_member_animated);
  conglom_owner = this;
  // These lists exist only at run time. They must be null before the binding loop, because
  // list_add_unique creates a list only when it finds null.
  bone_links = nullptr;
  collidables = nullptr;
  lights = nullptr;
  bound_ = 0;
  const uint32_t m = members.count;
  // Every index the pack gives is checked before anything follows it.
  if (member_world.count < m) {
    debug_printf("conglomerate 0x%08x: %u world matrices for %u members\n", id, member_world.count, m);
    return false;
  }
  // The view is built by hand because skeleton_of() reports no bones while bound_ is 0.
  const skeleton_view bones = {skeleton_table ? skeleton_table->table->data : nullptr, table_count(skeleton_table), m,
                               bone_matrices.count};
  if (!skeleton_validate(bones, id)) return false;
  // The parent table is optional. Without it, link_members hangs each member directly under the
  // conglomerate.
  if (member_parents != nullptr && !member_parents_validate(member_parents->table->data, table_count(member_parents),
                                                            m, bones.bone_count, id))
    return false;
  for (uint32_t i = 0; i < m; ++i) {
    if (!member_local_index_valid(members.data[i]->member_index, member_local.count)) {
      debug_printf("conglomerate 0x%08x: member %u has local matrix %u of %u\n", id, i,
                   members.data[i]->member_index, member_local.count);
      return false;
    }
  }
  bound_ = 1;
  // The defaults cover what both tables hold.
  const uint32_t defaults = std::min(table_count(default_locals), member_local.count);
  if (defaults != 0) std::memcpy(member_local.data, default_locals->table->data, defaults * sizeof(matrix4x4));
  for (uint32_t i = 0; i < m; ++i) {
    entity_base* e = members.data[i];
    e->conglom_owner = this;
    // The world matrix goes by the member's position and the local one by its member_index. Member
    // 2 with member_index 5 uses member_world[2] and member_local[5].
    e->world_po = &member_world.data[i];
    e->local_po = &member_local.data[e->member_index];
    // Its po and its bytes are the conglomerate's.
    e->flags2 |= flags2_world_po_not_owned | flags2_image_not_owned;
    if (e->is_light_source()) list_add_unique(lights, e);
    if (e->flags & flag_has_trigger_box) {
      // Box records lie in member order, and only members with the trigger flag have one. The flag
      // therefore decides how many bytes are read, and a record that cannot be read fails the
      // whole load.
      const uint8_t* box = info.take(section, 4, box_trigger_record_size);
      if (box == nullptr) return false;
      e->make_image_box_trigger(id, box, true);
    }
  }
  return true;
}

// Members finish their own post-load step before init_conglomerate links them, because linking
// calls set_parent on them and updates their transforms.
void conglomerate::post_unmash() {
  actor::post_unmash();
  members.post_unmash_elements();
  take_ref(default_locals);
  take_ref(member_parents);
  take_ref(skeleton_table);
  take_ref(further_u16);
  take_ref(further_matrices);
  take_ref(further_u8_a);
  take_ref(further_u8_b);
  init_conglomerate(true);
}

// A loaded conglomerate keeps the tables and flags it read and gets its links. A fresh one has
// those fields cleared and counts as bound at once, as it has no loaded indices to check.
void conglomerate::init_conglomerate(bool loaded) {
  state_value = 0.0f;
  if (loaded) {
    link_members();
    if (get_mesh_piece_count() != 0) flags |= flag_13;
    if (!is_vehicle()) flags2 |= flags2_has_mesh_pieces;
    hook_d();
  } else {
    conglomerate_flags = 0;
    bone_links = collidables = lights = nullptr;
    attachment_items = nullptr;
    reserved_256 = reserved_356 = 0;
    centre_member = member_index_none;
    bound_ = 1;
  }
  conglomerate_flags |= cflag_bound_stale | cflag_reach_stale;
  bound_radius = reach_radius = -1.0f;
  if (interfaces != nullptr && (interfaces->mask & variant_interface_bit) != 0)
    variant_conglomerates_add(handle);
}

void conglomerate::link_members() {
  if (!bound_) return;
  const uint8_t* parents = member_parents != nullptr ? member_parents->table->data : nullptr;
  for (uint32_t i = 0; i < members.count; ++i) {
    entity_base* e = members.data[i];
    // A parent byte is either the conglomerate marker or an index in the shared range. With 5
    // members, byte 3 is a member and byte 6 is the bone at position 1, for which
    // get_member_entity creates a link if there is none yet.
    const uint8_t p = parents != nullptr ? parents[i] : member_parent_conglomerate;
    entity_base* parent_entity = p == member_parent_conglomerate ? this : get_member_entity(static_cast<int16_t>(p));
    if (parent_entity != nullptr) e->set_parent(parent_entity);
  }
  // One update after the loop is enough, and it has to wait until then because a member's parent
  // may come later in the list.
  update_world_transform();
}

// Members are set up before they are examined, so the collision and AI facts gathered here reflect
// what their own setup made.
void conglomerate::setup(uint32_t arg) {
  actor::setup(arg);
  for (uint32_t i = 0; i < members.count; ++i) {
    entity_base* e = members.data[i];
    if (e->is_actor())
      static_cast<actor*>(e)->setup(arg);
    else
      e->bind_interfaces();
    // The checks below cast to entity, so a plain entity_base member has to stop here.
    if (!e->is_entity()) continue;
    if (e->get_colgeom() != nullptr) conglomerate_flags |= cflag_member_colgeom;
    if (static_cast<entity*>(e)->is_collidable()) list_add_unique(collidables, e);
    if (e->is_actor()) {
      const ::ai_holder* holder = static_cast<actor*>(e)->ai_holder;
      if (holder != nullptr && holder->core != nullptr) conglomerate_flags |= cflag_member_animated;
    }
  }
  // TODO(ai): what binding an attachment item to the conglomerate does is not
  // known; the load keeps no item to bind.
}

void conglomerate::teardown(bool release) {
  // TODO(interfaces): how the occupant interface's entity is released
  // before the members is not known, so it is not released here.
  {
    entity_lock_scope guard(entity_link_lock());
    // Attached entities stay where they are in the world.
    while (attached != nullptr && attached->count != 0) {
      // Takes the first item each time, so the loop ends only because remove_attached shortens the
      // list.
      entity_base* e = attached->items[0];
      // The world matrix is copied before unlinking, while it still reflects the old parent. With
      // no parent left, the relative position set afterwards is the world position, so the entity
      // does not jump.
      matrix4x4 world = e->world_po != nullptr ? *e->world_po : matrix4x4{};
      e->unlink_from_parent();
      remove_attached(e);
      if (e->world_po != nullptr) e->set_rel_po(world);
    }
    // Members and bone links hang under the conglomerate; they go before it.
    while (first_child != nullptr) detach_child(first_child);
  }
  remove_from_all_regions(false);
  if (bone_links != nullptr) {
    // Bone links were created with new by get_member_entity and belong to the conglomerate, so
    // each is deleted. The collidable and light lists only borrow members, so just the lists are
    // deleted. The links were detached above, so no child chain still holds them here.
    for (entity_base* link : *bone_links) delete link;
    delete bone_links;
    bone_links = nullptr;
  }
  delete collidables;
  collidables = nullptr;
  delete lights;
  lights = nullptr;
  (void)release;
}

void conglomerate::release_member_entities() {
  // The members are the conglomerate's whatever the vector's own byte says:
  // from the last to the first, one in the image releases what it holds,
  // any other is deleted.
  for (uint32_t i = members.count; i-- > 0;) {
    entity_base* e = members.data[i];
    members.data[i] = nullptr;
    if (e == nullptr) continue;
    if (members.lies_in_place(e))
      e->release_members();
    else
      delete e;
  }
  // Each element has already been dealt with, so ownership is cleared first to keep clear() from
  // deleting anything again.
  members.owns_elements = 0;
  members.clear();
}

// Releases what the object holds without freeing the object itself. Members go before the matrices
// they point into, and the base actor's part goes last.
void conglomerate::release_members() {
  teardown(true);
  release_member_entities();
  member_world.release();
  member_local.release();
  bone_matrices.release();
  target_bones.release();
  shared_table_release(default_locals);
  shared_table_release(member_parents);
  shared_table_release(skeleton_table);
  shared_table_release(further_u16);
  shared_table_release(further_matrices);
  shared_table_release(further_u8_a);
  shared_table_release(further_u8_b);
  actor::release_members();
}

// ---- flags and visibility ----

void conglomerate::set_flags(uint32_t mask, bool on) {
  // A static conglomerate keeps its own flags, yet the change still reaches its members.
  if (!is_static()) flags = on ? (flags | mask) : (flags & ~mask);
  for (uint32_t i = 0; i < members.count; ++i) members.data[i]->set_flags(mask, on);
}

void conglomerate::set_flags2(uint32_t mask, bool on) {
  if (!is_static()) flags2 = on ? (flags2 | mask) : (flags2 & ~mask);
  for (uint32_t i = 0; i < members.count; ++i) members.data[i]->set_flags2(mask, on);
}

void conglomerate::set_visible(bool on, bool flag) {
  // Taken before anything changes, because both the member loop and the early return below compare
  // against the old state.
  const bool was = visible_state(this);
  for (uint32_t i = 0; i < members.count; ++i) {
    entity_base* e = members.data[i];
    if (e->bone_matrix_index != 0xFF) continue;  // bone-driven members follow their bone
    // Members with the top flag bit are not switched on here; they are hidden when the
    // conglomerate's visible state changes in either direction. Other members that no bone drives
    // follow the request even when that state stays the same.
    if (e->flags & 0x80000000u) {
      if (was != on) e->set_visible(false, true);
    } else {
      e->set_visible(on, true);
    }
  }
  if (was == on) return;
  flags = on ? (flags | flag_visible) : (flags & ~flag_visible);
  // The state is read again because a suspended conglomerate stays hidden even when switched on.
  // One hidden during frame 100 records 99 as the last frame it was visible.
  if (!visible_state(this)) last_visible_frame = game_frame() - 1;
  // When this conglomerate is itself a member, its owner's shown state and bound depend on it, so
  // it is the owner's caches and region entries that are renewed.
  entity_base* owner = is_member() ? get_conglom_owner() : this;
  if (conglomerate* c = as_conglomerate(owner)) {
    c->conglomerate_flags = (c->conglomerate_flags & ~cflag_shown_cached) | cflag_bound_stale;
    c->refresh_region_entries(nullptr);
  }
  // A manipulated-object interface files its object anew (the interfaces
  // answer, as for any entity's visibility change).
  entity_interfaces().visibility_changed(this);
  (void)flag;
}

// The answer is worked out once and kept in two flag bits, one saying that it is valid and one
// holding the value. The member scan stops at the first one shown. The method writes to the object
// although it is const, so concurrent calls are not plain reads.
bool conglomerate::is_shown() const {
  if (conglomerate_flags & cflag_shown_cached) return (conglomerate_flags & cflag_shown_value) != 0;
  bool shown = visible_state(this) && (flags & flag_shown) != 0;
  for (uint32_t i = 0; !shown && i < members.count; ++i)
    if (members.data[i]->is_entity()) shown = static_cast<entity*>(members.data[i])->is_shown();
  auto* self = const_cast<conglomerate*>(this);
  self->conglomerate_flags = (conglomerate_flags & ~cflag_shown_value) | cflag_shown_cached | (shown ? cflag_shown_value : 0);
  return shown;
}

// One collidable member is enough, whatever the conglomerate's own collision state.
bool conglomerate::is_collidable() const {
  if (collidables != nullptr && !collidables->empty()) return true;
  return entity::is_collidable();
}

bool conglomerate::is_mesh_collider() const {
  if ((flags & flag_collisions) && (flags & flag_mesh_collider) && get_colgeom() != nullptr) return true;
  for (uint32_t i = 0; i < members.count; ++i)
    if (members.data[i]->is_entity() && static_cast<entity*>(members.data[i])->is_mesh_collider()) return true;
  return false;
}

// Unlike is_shown, this asks neither for flag_shown nor for a cached value, so it sees a change in
// a member's flags at once.
bool conglomerate::is_visible_now() const {
  if ((flags & flag_visible) != 0 && (flags2 & flags2_suspended) == 0) return true;
  for (uint32_t i = 0; i < members.count; ++i)
    if (members.data[i]->is_entity() && static_cast<entity*>(members.data[i])->is_visible_now()) return true;
  return false;
}

namespace {

// Takes the largest axis by size, so a scale of (1, -3, 2) gives 3 and a mirrored axis still
// counts in full.
float largest_scale(actor* a) {
  vector3d scale;
  a->get_render_scale(scale);
  return std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
}

// The bounding radius of the actor's mesh as the renderer gives it; 0
// without a mesh.
float mesh_radius(const actor* a) {
  actor_mesh_facts facts{};
  return a->mesh != nullptr && actor_render().mesh_facts(a->mesh, &facts) ? facts.radius : 0.0f;
}

}  // namespace

// Returns the stored radius while it is fixed or fresh. Otherwise it compares squared distances
// from the visual centre and takes a single root at the end. With bones, their positions decide
// and the members are not measured.
float conglomerate::get_visual_radius() {
  if ((conglomerate_flags & cflag_fixed_bound) || !(conglomerate_flags & cflag_bound_stale)) return bound_radius;
  const float s = largest_scale(this);
  const float own = mesh_radius(this) * s;
  float best = own * own;
  vector3d c;
  get_visual_centre(c);
  const skeleton_view bones = skeleton_of();
  if (bones.bone_count == 0) {
    for (uint32_t i = 0; i < members.count; ++i) {
      entity_base* e = members.data[i];
      if (!e->is_actor() || !visible_state(e) || !static_cast<actor*>(e)->has_mesh()) continue;
      auto* member = static_cast<actor*>(e);
      vector3d mc;
      member->get_visual_centre(mc);
      // Distance to the member's centre plus its scaled mesh radius gives the reach to its far
      // side. At unit scales, a member 3 away with radius 1 gives 4, and if nothing reaches
      // further the result is 4 times 1.1, or 4.4.
      const float d = v3_sub(c, mc).length() + mesh_radius(member) * largest_scale(member) * s;
      best = std::max(best, d * d);
    }
  } else {
    for (uint32_t b = 0; b < bones.bone_count; ++b) {
      // Bones with the lowest flag bit set do not count towards the radius.
      if (bones.bones[b].flags & 1u) continue;
      vector3d p;
      if (!get_member_abs_position(static_cast<int16_t>(members.count + b), p)) continue;
      const vector3d d = v3_sub(c, p);
      best = std::max(best, vector3d_dot(d, d));
    }
  }
  // The extra tenth leaves a margin around the measured points.
  bound_radius = std::sqrt(best) * 1.1f;
  conglomerate_flags &= ~cflag_bound_stale;
  return bound_radius;
}

// Only members with matrix index 0xFF, those no bone drives, get the colour. The same rule holds
// for alpha below.
void conglomerate::set_render_color(uint32_t color) {
  actor::set_render_color(color);
  for (uint32_t i = 0; i < members.count; ++i)
    if (members.data[i]->is_entity() && members.data[i]->bone_matrix_index == 0xFF)
      static_cast<entity*>(members.data[i])->set_render_color(color);
}

void conglomerate::set_render_alpha(float alpha) {
  actor::set_render_alpha(alpha);
  for (uint32_t i = 0; i < members.count; ++i)
    if (members.data[i]->is_entity() && members.data[i]->bone_matrix_index == 0xFF)
      static_cast<entity*>(members.data[i])->set_render_alpha(alpha);
}

// Unlike colour and alpha, this reaches bone-driven actor members too.
void conglomerate::set_colgeom_flags(uint32_t mask, bool on) {
  actor::set_colgeom_flags(mask, on);
  for (uint32_t i = 0; i < members.count; ++i)
    if (members.data[i]->is_actor()) static_cast<actor*>(members.data[i])->set_colgeom_flags(mask, on);
}

// The bound is measured from the visual centre, so a stale centre makes the bound stale as well.
// Code that moves bones calls this after writing the matrices.
void conglomerate::mark_visual_centre_stale(uint32_t) {
  conglomerate_flags |= cflag_centre_stale | cflag_bound_stale | cflag_reach_stale;
  flags2 |= flags2_visual_centre_stale;
}

void conglomerate::report_moved() {
  // An entity whose regions are managed by hand stays off the moved list.
  if (!(flags & flag_manual_regions)) entity_mark_moved(handle);
}

// ---- member API ----

namespace {

// Binary search of a list sorted ascending by id.
template <class It>
It find_by_id(It first, It last, uint32_t id) {
  // Relies on ascending ids; an unsorted list can miss an entry that is present. With duplicate
  // ids the first is returned, and a miss gives last. Members must therefore lie sorted in the
  // image, while bone links are sorted as they are added.
  It it = std::lower_bound(first, last, id, [](const entity_base* e, uint32_t v) { return e->id < v; });
  return it != last && (*it)->id == id ? it : last;
}

}  // namespace

// Bones are searched first, so a bone hides a member of the same name. With 12 members, the bone
// at position 3 gives 15. The conglomerate's own ids are tried last.
int16_t conglomerate::find_member_index(uint32_t name) const {
  const skeleton_view bones = skeleton_of();
  const int32_t bone = skeleton_find(bones, name);
  if (bone >= 0) return static_cast<int16_t>(members.count + bone);
  if (bound_ && members.data != nullptr) {
    entity_base* const* end = members.data + members.count;
    entity_base* const* it = find_by_id(static_cast<entity_base* const*>(members.data), end, name);
    if (it != end) return static_cast<int16_t>(it - members.data);
  }
  return name == own_id || name == id ? member_index_self : member_index_none;
}

// A bone index gives null here; get_member_entity is the call that also resolves bones.
entity_base* conglomerate::get_member(int16_t index) {
  if (index == member_index_self) return this;
  if (index < 0 || !bound_ || static_cast<uint32_t>(index) >= members.count) return nullptr;
  return members.data[index];
}

entity_base* conglomerate::find_bone_link(uint32_t name) const {
  if (bone_links == nullptr) return nullptr;
  auto it = find_by_id(bone_links->begin(), bone_links->end(), name);
  return it != bone_links->end() ? *it : nullptr;
}

// For a bone, returns the link entity that stands for it, creating it on first request and reusing
// it afterwards. The conglomerate keeps ownership, so callers must not delete the result.
entity_base* conglomerate::get_member_entity(int16_t index) {
  const skeleton_view bones = skeleton_of();
  const bone_record* bone = skeleton_bone(bones, index);
  if (bone == nullptr) return get_member(index);
  if (entity_base* link = find_bone_link(bone->name)) return link;
  auto* link = new entity_base(string_hash(bone->name), flag_static | flag_member);
  if (link == nullptr) return nullptr;
  link->bone_matrix_index = static_cast<uint8_t>(bone->matrix);
  // Points straight into the bone matrix array, so a pose change is seen without copying. The
  // array must stay in place for as long as the link lives, which is why teardown deletes links
  // before the matrices are released.
  link->local_po = &bone_matrices.data[bone->matrix];
  link->world_po = static_cast<matrix4x4*>(heap_alloc_aligned(sizeof(matrix4x4), alignof(matrix4x4)));
  if (link->world_po != nullptr) po_set_identity(*link->world_po);
  link->conglom_owner = this;
  link->set_parent(this);
  if (bone_links == nullptr) bone_links = new conglomerate_entity_list();
  bone_links->push_back(link);
  // find_bone_link searches by halves, so the order must be restored after each addition. A single
  // entry is already in order.
  if (bone_links->size() >= 2)
    std::sort(bone_links->begin(), bone_links->end(),
              [](const entity_base* a, const entity_base* b) { return a->id < b->id; });
  // Comes last because the link's world matrix depends on the parent and local matrix set above.
  link->refresh_child_transforms();
  return link;
}

// The result is not null even for an unknown index, which gives the address of a zero name. Other
// results point into the conglomerate, a member or the skeleton table and last only as long as
// those do.
const uint32_t* conglomerate::get_member_name(int16_t index) const {
  if (index == member_index_self) return &id;
  if (const bone_record* bone = skeleton_bone(skeleton_of(), index)) return &bone->name;
  if (index >= 0 && bound_ && static_cast<uint32_t>(index) < members.count) return &members.data[index]->id;
  return &empty_name;
}

int16_t conglomerate::get_member_parent_index(int16_t index) const {
  if (index < 0 || !bound_) return member_index_none;
  if (static_cast<uint32_t>(index) < members.count) {
    if (member_parents == nullptr) return member_index_self;
    // The byte is read as signed, so 3 stays 3 while 0xFF becomes -1.
    return static_cast<int8_t>(member_parents->table->data[index]);
  }
  const bone_record* bone = skeleton_bone(skeleton_of(), index);
  return bone != nullptr ? bone->parent : member_index_none;
}

// Bone matrices are relative to the conglomerate, so a bone's world placement is its matrix times
// world_po. The optional matrices replace the current pose for bones only; members and the
// conglomerate answer from their own world_po.
bool conglomerate::get_member_abs_po(int16_t index, matrix4x4& out, const matrix4x4* matrices) const {
  if (index == member_index_self) {
    if (world_po == nullptr) return false;
    out = *world_po;
    return true;
  }
  if (index >= 0 && bound_ && static_cast<uint32_t>(index) < members.count) {
    const entity_base* e = members.data[index];
    if (e->world_po == nullptr) return false;
    out = *e->world_po;
    return true;
  }
  const bone_record* bone = skeleton_bone(skeleton_of(), index);
  if (bone == nullptr || world_po == nullptr) return false;
  // The record names its matrix, which need not have the same number as the bone.
  const matrix4x4& m = (matrices != nullptr ? matrices : bone_matrices.data)[bone->matrix];
  matrix4x4_multiply(out, m, *world_po);
  return true;
}

bool conglomerate::get_member_abs_position(int16_t index, vector3d& out, const matrix4x4* matrices) const {
  matrix4x4 po;
  if (!get_member_abs_po(index, po, matrices)) return false;
  out = po_position(po);
  return true;
}

bool conglomerate::get_member_rel_position(int16_t index, vector3d& out) const {
  if (index == member_index_self) {
    if (local_po == nullptr) return false;
    out = po_position(*local_po);
    return true;
  }
  if (index >= 0 && bound_ && static_cast<uint32_t>(index) < members.count) {
    const entity_base* e = members.data[index];
    if (e->local_po == nullptr) return false;
    out = po_position(*e->local_po);
    return true;
  }
  const skeleton_view bones = skeleton_of();
  const bone_record* bone = skeleton_bone(bones, index);
  if (bone == nullptr) return false;
  const matrix4x4& m = bone_matrices.data[bone->matrix];
  const bone_record* parent = skeleton_bone(bones, bone->parent);
  // A bone without a parent bone is already relative to the conglomerate, so its matrix is used as
  // it stands.
  if (parent == nullptr) {
    out = po_position(m);
    return true;
  }
  matrix4x4 inverse, relative;
  // Both matrices are in the conglomerate's space, so the parent's part has to be taken out. With
  // neither rotated, a bone at (0, 3, 0) under a parent at (0, 1, 0) gives (0, 2, 0). This inverse
  // is right only for matrices without scale.
  matrix4x4_orthonormal_inverse(inverse, bone_matrices.data[parent->matrix]);
  matrix4x4_multiply(relative, m, inverse);
  out = po_position(relative);
  return true;
}

// A link's local matrix follows the pose by itself, but its world matrix and its children do not,
// so this must run after bone matrices are written.
void conglomerate::refresh_bone_links() {
  if (bone_links == nullptr) return;
  for (entity_base* link : *bone_links) link->refresh_child_transforms();
}

// For a bone, the wanted world placement is first brought into the conglomerate's space with the
// inverse of world_po, the reverse of what get_member_abs_po does.
bool conglomerate::set_member_abs_po(int16_t index, const matrix4x4& po, matrix4x4* matrices) {
  if (index == member_index_self) {
    set_abs_po(po);
    return true;
  }
  if (index >= 0 && bound_ && static_cast<uint32_t>(index) < members.count) {
    members.data[index]->set_abs_po(po);
    return true;
  }
  const skeleton_view bones = skeleton_of();
  if (skeleton_bone(bones, index) == nullptr || world_po == nullptr) return false;
  matrix4x4 inverse, placed;
  matrix4x4_orthonormal_inverse(inverse, *world_po);
  matrix4x4_multiply(placed, po, inverse);
  // Subtracting the member count turns the shared index into a position among the bones.
  skeleton_place_bone(bones, matrices != nullptr ? matrices : bone_matrices.data, index - members.count, placed);
  refresh_bone_links();
  mark_visual_centre_stale(0);
  return true;
}

bool conglomerate::set_member_abs_position(int16_t index, const vector3d& position) {
  if (index == member_index_self) {
    set_abs_position(position);
    return true;
  }
  if (index >= 0 && bound_ && static_cast<uint32_t>(index) < members.count) {
    members.data[index]->set_abs_position(position);
    return true;
  }
  const skeleton_view bones = skeleton_of();
  const bone_record* bone = skeleton_bone(bones, index);
  if (bone == nullptr || world_po == nullptr) return false;
  matrix4x4 inverse;
  matrix4x4_orthonormal_inverse(inverse, *world_po);
  matrix4x4 target;
  matrix4x4_translation(target, position);
  matrix4x4 local;
  matrix4x4_multiply(local, target, inverse);
  // The bone is moved by a difference, which leaves its rotation alone. With an unrotated
  // conglomerate at (10, 0, 0), the target (12, 1, 0) is (2, 1, 0) locally, and a bone now at (1,
  // 1, 0) is shifted by (1, 0, 0).
  const vector3d offset = v3_sub(po_position(local), po_position(bone_matrices.data[bone->matrix]));
  skeleton_translate_bone(bones, bone_matrices.data, index - members.count, offset);
  refresh_bone_links();
  mark_visual_centre_stale(0);
  return true;
}

// Compares squared distances, which gives the same order without a root. On a tie the earlier bone
// stays, and null comes back when no bone qualifies. The result comes from get_member_entity, so a
// search may create a bone link.
entity_base* conglomerate::find_nearest_bone(float x, float y, float z, bool targets_only) {
  const skeleton_view bones = skeleton_of();
  if (bones.bone_count == 0) return nullptr;
  int32_t best = -1;
  float best_d = 0.0f;
  for (uint32_t b = 0; b < bones.bone_count; ++b) {
    const uint16_t index = static_cast<uint16_t>(members.count + b);
    // target_bones holds indices in the shared range, so the member count is added before the
    // comparison.
    if (targets_only && std::find(target_bones.begin(), target_bones.end(), index) == target_bones.end()) continue;
    vector3d p;
    if (!get_member_abs_position(static_cast<int16_t>(index), p)) continue;
    const vector3d d = v3_sub(p, vector3d(x, y, z));
    const float d2 = vector3d_dot(d, d);
    if (best < 0 || d2 < best_d) {
      best = static_cast<int32_t>(b);
      best_d = d2;
    }
  }
  return best < 0 ? nullptr : get_member_entity(static_cast<int16_t>(members.count + best));
}

// Looks among the members only: neither a bone's name nor the conglomerate's own id counts.
bool conglomerate::has_member(uint32_t member_id) const {
  if (!bound_ || members.data == nullptr) return false;
  entity_base* const* end = members.data + members.count;
  return find_by_id(static_cast<entity_base* const*>(members.data), end, member_id) != end;
}

// A bone's name gives null here. So does a name shared by a bone and a member, because the bone is
// found first.
entity_base* conglomerate::get_member_by_name(uint32_t name) {
  const int16_t index = find_member_index(name);
  if (index == member_index_self) return this;
  return get_member(index);
}

bool conglomerate::get_member_abs_position_by_name(uint32_t name, vector3d& out,
                                                   const matrix4x4* matrices) const {
  return get_member_abs_position(find_member_index(name), out, matrices);
}

bool conglomerate::get_member_abs_po_by_name(uint32_t name, matrix4x4& out, const matrix4x4* matrices) const {
  return get_member_abs_po(find_member_index(name), out, matrices);
}

// Unlike get_member_by_name, this also resolves bones and may create a link for one.
entity_base* conglomerate::get_member_entity_by_name(uint32_t name) {
  return get_member_entity(find_member_index(name));
}

bool conglomerate::set_member_abs_po_by_name(uint32_t name, const matrix4x4& po, matrix4x4* matrices) {
  return set_member_abs_po(find_member_index(name), po, matrices);
}

void conglomerate::refresh_member_transforms() {
  // teardown changes the child chain under the same lock, so holding it keeps siblings from being
  // unlinked during the walk.
  entity_lock_scope guard(entity_link_lock());
  for (entity_base* child = first_child; child != nullptr; child = child->next_sibling)
    child->refresh_child_transforms();
}

// Brings the list in line with the member's present state, so it has to be called after that state
// has changed. Repeated calls do no harm.
void conglomerate::update_collidable_member(entity_base* member) {
  if (member == nullptr || !member->is_actor()) return;
  if (static_cast<entity*>(member)->is_collidable())
    list_add_unique(collidables, member);
  else
    list_remove(collidables, member);
}

// Once set, get_visual_radius returns this value even while the stale bits are raised, so moving
// bones or hiding members no longer alters it.
void conglomerate::set_fixed_bound_radius(float radius) {
  conglomerate_flags |= cflag_fixed_bound;
  bound_radius = radius;
}

void conglomerate::render(float fade) { actor_render().draw_conglomerate(this, fade); }

void conglomerate::render_scenes(nglScene* scene_a, nglScene* scene_b) {
  actor_render().draw_conglomerate_scenes(this, scene_a, scene_b);
}

// Reaches actor members only and leaves the conglomerate's own variant as it was.
void conglomerate::set_member_render_variant(uint32_t value) {
  for (uint32_t i = 0; i < members.count; ++i)
    if (members.data[i]->is_actor()) static_cast<actor*>(members.data[i])->set_render_variant(value);
}

void conglomerate::enable_collisions_with_members(bool on) {
  enable_collisions(on, 1);
  for (uint32_t i = 0; i < members.count; ++i) members.data[i]->enable_collisions(on, 1);
}
