/*
 * Keeps an entity's place in the world in step with its flags: the regions it is in, limbo,
 * dynamic collision, visibility and distance clipping. The region list lives in the entity, but
 * changes mostly go through the region services, which keep their own side, and then through
 * limbo_update, which compares where the entity belongs with its limbo flag. Visibility and
 * suspension changes end in visibility_changed, which drops cached answers before the regions'
 * render entries are filed again. Members of a conglomerate mostly defer to their owner. The flag
 * bits record which outside lists hold the entity, and tear-down relies on them.
 */
#include "entity/model/entity.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_string.h"
#include "entity/scene_entity_container.h"


namespace {

// A row whose band is (nearly) empty fades by 1 rather than dividing by 0.
constexpr distance_clip_row clip_row(float first, float start, float end) {
  // The row holds the squared distances and one over the width of the squared band: for 40 to 45
  // these are 1600, 2025 and 1 / 425. An end below the start gives a negative band, which also
  // falls to 1.
  const float band = end * end - start * start;
  return {first, start, end, start * start, end * end, band < 0.0001f ? 1.0f : 1.0f / band};
}

// A region with this flag bit goes first in an entity's list.
constexpr uint32_t region_flag_primary_first = 0x80;

// Climbs one step only, so a nested member yields its direct owner, which may be a member itself.
// A member without an owner stands for itself.
entity_base* owner_or_self(entity_base* e) {
  if (e->is_member()) {
    entity_base* owner = e->get_conglom_owner();
    return owner ? owner : e;
  }
  return e;
}

}  // namespace

// Indexed by clip class. Rows 13 to 15 start beyond 250, which is what makes set_distance_clip
// mark an entity as far-clipped. Class 0 means no class chosen, and the distance getters use fixed
// values for it instead of row 0.
distance_clip_row distance_clip_table[distance_clip_row_count] = {
    clip_row(1, 220, 230),  clip_row(20, 15, 20),   clip_row(20, 20, 25),   clip_row(20, 30, 35),
    clip_row(20, 40, 45),   clip_row(20, 50, 55),   clip_row(20, 60, 65),   clip_row(20, 70, 75),
    clip_row(20, 80, 85),   clip_row(20, 90, 100),  clip_row(20, 100, 110), clip_row(20, 150, 160),
    clip_row(20, 200, 210), clip_row(20, 280, 290), clip_row(20, 500, 510), clip_row(20, 100000, 1000001),
};

distance_clip_row distance_clip_row_build(float first, float start, float end) {
  return clip_row(first, start, end);
}

// Replaces the row only. An entity already in this class keeps its far-clip bit until
// set_distance_clip is called on it again, so change rows before handing out classes if the start
// crosses 250.
bool distance_clip_set(uint32_t row, float factor, float near_distance, float far_distance) {
  if (row >= distance_clip_row_count) {
    debug_printf("distance_clip_set: row %u is past the table's %u rows\n", row, distance_clip_row_count);
    return false;
  }
  distance_clip_table[row] = clip_row(factor, near_distance, far_distance);
  return true;
}

// ---- construction ----

entity::entity(string_hash entity_id, uint32_t initial_flags) : entity_base(entity_id, initial_flags) {
  region_count = 0;
  extra_block = nullptr;
  std::memset(visited_stamps, 0, sizeof(visited_stamps));
  last_visible_frame = 0;
  pad_156 = 0;
  for (region*& r : regions) r = nullptr;
  // The base's initialisation ran before this object was an entity.
  set_distance_clip(get_distance_clip(), 0);
}

entity::entity() : entity(string_hash(), 0) {}

namespace {
// Takes a filed entity out of the dynamic-collision structure it is in.
void leave_dynamic_collision(entity* e, region* r) {
  // The flag decides whether there is anything to remove, so repeated calls do nothing. The region
  // is just passed on, and tear-down gives null.
  if ((e->flags & entity_base::flag_in_dynamic_collision) == 0) return;
  e->flags &= ~entity_base::flag_in_dynamic_collision;
  entity_world().dynamic_collision_remove(r, e);
}
}  // namespace

// Passes false because an entity being destroyed this way owns extra_block on the heap; a loaded
// one is let go through release_members.
entity::~entity() { tear_down_entity(false); }

// The reads must keep this order, base, name, presence mark, block, because each one takes up
// where the last stopped in the loaded data. A name that fails is reported through info and
// reading goes on.
void entity::unmash(mash_info& info, void* owner, uint32_t section) {
  entity_base::unmash(info, owner, section);
  if (!mash_unmash_string_from(name, info, 1, section))
    info.fail(mash_fault_overrun);
  extra_block = nullptr;
  if (info.read_presence()) extra_block = info.take(section, 4, 12);
}

// Resets what belongs to the running world: a loaded entity starts in no region, with clear visit
// stamps and an empty name, whatever the image held.
void entity::post_unmash() {
  entity_base::post_unmash();
  name.count_instance();
  std::memset(visited_stamps, 0, sizeof(visited_stamps));
  name = "";
  region_count = 0;
  for (region*& r : regions) r = nullptr;
}

// Tear-down comes first, while the handle and flags it needs are still in place. The block was
// taken from the loaded data, so its pointer is dropped and not freed.
void entity::release_members() {
  tear_down_entity(true);
  name.finalize();
  extra_block = nullptr;
  entity_base::release_members();
}

void entity::tear_down_entity(bool release) {
  if (!release) {
    heap_free(extra_block);
    extra_block = nullptr;
  }
  // Leaving the last region already takes the entity out of dynamic collision; the call after this
  // covers an entity that had no region, or no world to leave.
  if (entity_world().world_exists()) remove_from_all_regions(false);
  leave_dynamic_collision(this, nullptr);
  if (flags & flag_in_limbo) {
    flags &= ~flag_in_limbo;
    scene_entity_world().limbo_remove(this);
  }
  if (!is_member()) ::raise_event(event_id::DELETED, handle);
  if (flags & flag_every_frame_moved) {
    entity_regions().every_frame_moved_remove(handle);
    flags &= ~flag_every_frame_moved;
  }
  // The interface table goes with entity_base's tear-down.
}

// ---- regions ----

region* entity_base::get_primary_region() {
  // For a member of A, where A is a member of B, the loop climbs to B and the answer is B's first
  // region. The test against e stops the climb at an owner that names itself, and the result is
  // then null.
  entity_base* e = this;
  if (is_member()) {
    // the nearest conglomerate owner that is not itself a member
    entity_base* owner = get_conglom_owner();
    while (owner && owner != e && owner->is_member()) {
      e = owner;
      owner = owner->get_conglom_owner();
    }
    if (!owner || owner->is_member()) return nullptr;
    e = owner;
  }
  if (!e->is_entity()) return nullptr;
  auto* en = static_cast<entity*>(e);
  return en->region_count > 0 ? en->regions[0] : nullptr;
}

bool entity::has_region(const region* r) const {
  for (uint32_t i = 0; i < region_count; ++i)
    if (regions[i] == r) return true;
  return false;
}

// Changes the entity's list only; the region is not told. A flagged region W turns {A, B} into {W,
// A, B} and so becomes the primary one. Duplicates are not checked here, so callers test
// has_region first, as set_regions does.
bool entity::add_region(region* r) {
  if (region_count >= entity_region_capacity) {
    debug_printf("entity 0x%08x: already in %u regions, region refused\n", id, entity_region_capacity);
    return false;
  }
  if (entity_regions().region_flags(r) & region_flag_primary_first) {
    for (uint32_t i = region_count; i > 0; --i) regions[i] = regions[i - 1];
    regions[0] = r;
  } else {
    regions[region_count] = r;
  }
  ++region_count;
  return true;
}

// Closes the gap and keeps the order: removing A from {A, B, C} leaves {B, C} and makes B primary.
// A region not in the list changes nothing.
void entity::remove_region(region* r) {
  for (uint32_t i = 0; i < region_count; ++i) {
    if (regions[i] != r) continue;
    for (uint32_t j = i + 1; j < region_count; ++j) regions[j - 1] = regions[j];
    --region_count;
    regions[region_count] = nullptr;
    if (region_count == 0) leave_dynamic_collision(this, r);  // out of the world: out of the queries
    return;
  }
}

// Works from the end of the list, so the primary region is the last to go. Without a world the
// list is left as it stands. Pass false when the caller updates limbo itself or is tearing the
// entity down.
void entity_base::remove_from_all_regions(bool then_update) {
  if (!is_entity()) return;
  auto* self = static_cast<entity*>(this);
  if (entity_world().world_exists()) {
    while (self->region_count > 0) {
      uint32_t before = self->region_count;
      region* last = self->regions[before - 1];
      entity_regions().region_remove_entity(last, self);
      // the region takes itself off the entity's list; make sure the loop ends
      if (self->region_count == before) self->remove_region(last);
    }
  }
  if (then_update) limbo_update(this);
}

// The shortcut compares lists of up to two regions, order included; longer ones go through the
// loops, which still touch only the differences. Removal comes before adding, to free slots in the
// fixed-size list. Regions without data are skipped, so the entity can end in fewer than count.
void entity::set_regions(region* const* list, uint32_t count) {
  bool same = (count == 0 && region_count == 0) ||
              ((count == 1 || count == 2) && count == region_count && regions[0] == list[0] &&
               (count == 1 || regions[1] == list[1]));
  if (!same) {
    // Runs backwards because a removal shifts later entries down, which would make a forward walk
    // skip one.
    for (uint32_t i = region_count; i-- > 0;) {
      region* r = regions[i];
      bool wanted = false;
      for (uint32_t j = 0; j < count; ++j) wanted = wanted || list[j] == r;
      if (!wanted) {
        entity_regions().region_remove_entity(r, this);
        if (has_region(r)) remove_region(r);
      }
    }
    for (uint32_t j = 0; j < count; ++j)
      if (entity_regions().region_has_data(list[j]) && !has_region(list[j]))
        entity_regions().region_add_entity(list[j], this);
  }
  limbo_update(this);
}

void entity::drop_region(region* r) {
  remove_region(r);
  limbo_update(this);
}

void entity::request_region_update() {
  if (!(flags & flag_manual_regions)) entity_mark_moved(handle);
}

// Only the change from automatic to manual empties the list. On an entity that is already manual,
// r is added to the regions it has; a null r on an automatic one leaves it in none.
void entity::set_region(region* r) {
  if (!(flags & flag_manual_regions)) {
    if (entity_world().world_exists()) remove_from_all_regions(false);
    limbo_update(this);
  }
  flags |= flag_manual_regions;
  if (r) {
    entity_regions().region_add_entity(r, this);
    limbo_update(this);
  }
}

void entity::set_manual_regions() { flags |= flag_manual_regions; }

// The current regions stay in the list; marking the entity as moved is what gets them worked out
// afresh.
void entity::clear_manual_regions() {
  if (!(flags & flag_manual_regions)) return;
  flags &= ~flag_manual_regions;
  entity_mark_moved(handle);
}

void entity::copy_regions_from(entity* other) {
  if (entity_world().world_exists()) remove_from_all_regions(false);
  flags |= flag_manual_regions;
  if (other) set_regions(other->regions, other->region_count);
}

// Render entries are filed under the owner, so a member refreshes its owner's. An entity on the
// every-frame-moved list is filed as not shown, whatever its visibility.
void entity_base::refresh_region_entries(entity_base* other) {
  entity_base* e = owner_or_self(other ? other : this);
  if (!e->is_entity()) return;
  auto* en = static_cast<entity*>(e);
  bool shown = en->is_shown() && !(en->flags & flag_every_frame_moved);
  for (uint32_t i = 0; i < en->region_count; ++i)
    if (entity_regions().region_has_render_data(en->regions[i]))
      entity_regions().region_file_render_entry(en->regions[i], en, shown);
}

// ---- limbo ----

void limbo_update(entity_base* e) {
  // Acts only when the flag and the answer disagree, so it can be called after every region change
  // at no risk of a double entry. A member is judged by its owner.
  if (!e) return;
  e = owner_or_self(e);
  if (!e->is_entity()) return;
  auto* en = static_cast<entity*>(e);
  bool belongs = scene_entity_world().belongs_in_limbo(en);
  bool in_limbo = (en->flags & entity_base::flag_in_limbo) != 0;
  if (belongs && !in_limbo)
    scene_entity_world().limbo_add(en);  // its "IN_LIMBO" handler marks it
  else if (!belongs && in_limbo)
    en->leave_limbo();
}

// ---- visibility and suspension ----

namespace {

// A conglomerate's visual refresh: its cached is-shown answer is dropped and
// its bound radius worked out again.
void mark_visual_refresh(entity_base* e) {
  if (conglomerate* c = as_conglomerate(e))
    c->conglomerate_flags =
        (c->conglomerate_flags & ~conglomerate::cflag_shown_cached) | conglomerate::cflag_bound_stale;
}

}  // namespace

// The cached answers are dropped before the refresh, because the refresh asks is_shown and would
// otherwise file the old state.
void entity::visibility_changed(bool keep) {
  if (is_member()) {
    entity_base* owner = get_conglom_owner();
    mark_visual_refresh(owner);
    if (owner && !keep) owner->refresh_region_entries(nullptr);
  }
  mark_visual_refresh(this);
  refresh_region_entries(nullptr);
  entity_interfaces().visibility_changed(this);
}

void entity::set_visible(bool on, bool keep) {
  if (is_visible_now() == on) return;
  flags = on ? (flags | flag_visible) : (flags & ~flag_visible);
  // Unless the entity is now on and not suspended, it is stamped with the previous frame, so
  // is_culled is true at once. At frame 0 the subtraction wraps, which still differs from the
  // current number.
  if (!(on && !is_suspended())) last_visible_frame = entity_regions().render_frame_number() - 1;
  visibility_changed(keep);
}

bool entity::is_culled() const {
  if (is_member()) {
    entity_base* owner = const_cast<entity*>(this)->get_conglom_owner();
    // Without an owner nothing draws a member: culled.
    if (!owner || owner == this) return true;
    return owner->is_culled();
  }
  return last_visible_frame != entity_regions().render_frame_number();
}

void entity::set_culled(bool culled) {
  uint32_t frame = entity_regions().render_frame_number();
  last_visible_frame = culled ? frame - 1 : frame;
}

// Each level takes the link lock again while its parent still holds it, so the lock must allow
// re-entry by the same thread. A child that is not an entity is skipped along with everything
// below it.
void entity::set_visible_recursive(bool on) {
  set_visible(on, false);
  entity_lock_scope guard(entity_link_lock());
  for (entity_base* child = first_child; child; child = child->next_sibling)
    if (child->is_entity()) static_cast<entity*>(child)->set_visible_recursive(on);
}

bool entity::is_shown() const { return is_visible_now() ? (flags & flag_shown) != 0 : false; }

bool entity::is_collidable() const { return (flags & flag_collisions) && get_colgeom() != nullptr; }

// Bit 4 (0x10) of the collision geometry's flag word, read through the
// collision area's answer.
bool entity::is_colgeom_flag_4() const {
  return is_collidable() && (actor_physics().flag_word(get_colgeom()) & 0x10u) != 0;
}

bool entity::is_mesh_collider() const { return is_collidable() && (flags & flag_mesh_collider); }

// Called for a collidable entity even when it is already filed, so the insert has to accept a
// repeat.
void entity::file_in_dynamic_collision(region* r) {
  flags |= flag_in_dynamic_collision;
  entity_world().dynamic_collision_insert(r, this);
}

// Members are not filed on their own. Without a primary region nothing changes here, since
// remove_region takes care of leaving the last one.
void entity::update_dynamic_collision() {
  if (is_member()) return;
  region* primary = get_primary_region();
  if (!primary) return;
  if (is_collidable()) {
    file_in_dynamic_collision(primary);
  } else if (flags & flag_in_dynamic_collision) {
    flags &= ~flag_in_dynamic_collision;
    entity_world().dynamic_collision_remove(primary, this);
  }
}

// Limbo is entered here directly, without asking belongs_in_limbo, and the flag is set whether or
// not a handler has set it. On resuming, the entity is marked as moved so that its regions are
// looked at again. The visibility refresh comes last, to see the final flags.
void entity::set_suspended(bool on) {
  if (is_suspended() == on) return;
  if (on) {
    flags2 |= flags2_suspended;
    if (!(flags & flag_in_limbo)) scene_entity_world().limbo_add(this);
    flags |= flag_in_limbo;
    stop_all_effects();
  } else {
    flags2 &= ~flags2_suspended;
    leave_limbo();
    entity_mark_moved(handle);
  }
  visibility_changed(false);
}

// The request is recorded even when the suspended state already matches and set_suspended returns
// early.
void entity::set_request_suspended(bool on) {
  flags = on ? (flags | flag_request_suspended) : (flags & ~flag_request_suspended);
  set_suspended(on);
}

// The Ise and tentacle interfaces' effects, and an actor's looping effects
// that its AI keeps handles to (those would start again from stale handles).
void entity::stop_all_effects() {
  entity_interfaces().stop_all_effects(this);
  if (is_actor())
    if (ai_core* core = static_cast<actor*>(this)->get_ai_core()) actor_ai().stop_effects(core);
}

// The bit changes only for this one tag, but the cleared notice goes out whenever the bit is off
// afterwards, including when it was off before.
void entity::set_animation_driven(bool on, uint32_t tag) {
  if (tag == 0xDEADBEEF) flags2 = on ? (flags2 | flags2_animation_driven) : (flags2 & ~flags2_animation_driven);
  if (!(flags2 & flags2_animation_driven)) entity_interfaces().animation_driven_cleared(this);
}

// This level has no radius of its own and asks the owner, or gives 0. The test against this
// prevents endless recursion when an entity is its own owner.
float entity::get_visual_radius() {
  if (is_conglomerate() || is_member()) {
    entity_base* owner = get_conglom_owner();
    if (owner && owner != this && owner->is_entity()) return static_cast<entity*>(owner)->get_visual_radius();
  }
  return 0.0f;
}

void entity::get_visual_centre(vector3d& out) {
  if (is_conglomerate() || is_member()) {
    entity_base* owner = get_conglom_owner();
    if (owner && owner != this && owner->is_entity()) {
      static_cast<entity*>(owner)->get_visual_centre(out);
      return;
    }
  }
  get_abs_position(out);
}

void entity::get_debug_name(mString& out) const { out.format("0x%08x", id); }

const named_hash& entity::get_model_name() const {
  // Static, so the returned reference stays valid after the call.
  static const named_hash none;
  return none;
}

void entity_debug_text_set(const mString&, float) {}

// ---- distance clipping ----

void entity_base::set_distance_clip(uint32_t clip_class, uint32_t tag) {
  // The class is masked to its bits, not refused when too large. An object that is not yet an
  // entity stores the class alone, which is why the entity constructor sets it a second time.
  clip_class &= flags2_clip_class_mask;
  flags2 = (flags2 & ~flags2_clip_class_mask) | clip_class;
  if (!is_entity() || clip_class == 0) return;
  if (distance_clip_table[clip_class].start > 250.0f) {
    flags2 |= flags2_far_clip;
    entity_world().queue_entity_handle(handle, tag == 0xDEADBEEF);
    entity_world().queue_entity_handle(handle, false);
  } else {
    flags2 &= ~flags2_far_clip;
  }
}

// The far test comes first, so an entity of class 13 gets 250 for both and not its row's 280 and
// 290. Class 15 is tested by itself because an object that is not an entity never gets the far bit
// from set_distance_clip.
void entity_base::get_clip_distances(float& start, float& end) const {
  uint32_t clip_class = get_distance_clip();
  if ((flags2 & flags2_far_clip) || clip_class == 15) {
    start = 250.0f;
    end = 250.0f;
  } else if (clip_class != 0) {
    start = distance_clip_table[clip_class].start;
    end = distance_clip_table[clip_class].end;
  } else {
    const bool pieces = is_actor() && static_cast<const actor*>(this)->get_mesh_piece_count() >= 1;
    start = pieces ? 60.0f : 40.0f;
    end = pieces ? 75.0f : 50.0f;
  }
}

// Indexes run over the members and then the bones: with 5 members and 3 bones, 0 to 7 are
// accepted. A negative index means the name was not found.
bool entity::has_member_for_linking(uint32_t name) const {
  if (!is_conglomerate()) return false;
  const conglomerate* c = static_cast<const conglomerate*>(this);
  const int16_t index = c->find_member_index(name);
  return index >= 0 && static_cast<uint32_t>(index) < c->member_count() + c->bone_count();
}
