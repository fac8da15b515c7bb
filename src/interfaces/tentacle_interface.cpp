/*
 * Drives a creature's tentacles: each description gets one polytube laid along the owner's
 * members, and its current percentage sets that tube's width scale. The constructor or post_unmash
 * registers the interface; set_owner then builds the tubes together with arrays of end targets and
 * effect ids, so one index serves them all. Each frame, under the registry lock, the animation
 * state adjusts the target percentages, the current ones move toward them, and update_tentacle
 * applies the result to points, visibility and effects. release_members destroys the tubes,
 * unregisters and gives up the descriptions.
 */
#include "interfaces/tentacle_interface.h"

#include <algorithm>
#include <cstdio>

#include <cassert>

#include "core/base/stub_log.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"
#include "entity/polytube/polytube.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/packs/resource_context.h"

namespace {

// In percentage points: update_tentacle hides the tube at or below this value.
constexpr float shown_pct = 0.0001f;
constexpr float extend_rate = 30000.0f;   // percentage points per second
constexpr float retract_rate = 600.0f;    // while retracting or withdrawing slowly
// Tested in the owner's flags2; it selects retract_rate in both directions, so extending slows
// down as well.
constexpr uint32_t flags2_slow_tentacles = 0x40000;
// Tentacle tubes repeat their texture five times a metre.
constexpr float tentacle_tiles_per_meter = 5.0f;
constexpr uint32_t tentacle_geometry_mode = 2;


// Made with the first interface and freed with the last.
recursive_lock registry_lock = {};
std::vector<tentacle_interface*>* registry_list = nullptr;
// Callers hold registry_lock while they use the reference, since registry_remove can delete the
// list behind it. The static empty vector stands in while nothing is registered.
std::vector<tentacle_interface*>& registry() {
  static std::vector<tentacle_interface*> empty;
  return registry_list != nullptr ? *registry_list : empty;
}
void registry_add(tentacle_interface* t) {
  recursive_lock_guard guard(&registry_lock);
  if (registry_list == nullptr) registry_list = new std::vector<tentacle_interface*>();
  // An interface already in the list is not added again, so constructing and then post_unmash
  // cannot give it two updates a frame.
  if (std::find(registry_list->begin(), registry_list->end(), t) == registry_list->end()) registry_list->push_back(t);
}
void registry_remove(tentacle_interface* t) {
  recursive_lock_guard guard(&registry_lock);
  if (registry_list == nullptr) return;
  registry_list->erase(std::remove(registry_list->begin(), registry_list->end(), t), registry_list->end());
  // References taken from registry() die with the last entry, so the frame loop asks for the list
  // again at each test.
  if (registry_list->empty()) {
    delete registry_list;
    registry_list = nullptr;
  }
}

// "TENTACLE_1" to "TENTACLE_16", hashed once.
const uint32_t* param_names() {
  static const auto names = [] {
    std::vector<uint32_t> v;
    // The longest name, TENTACLE_16, takes 12 characters with its terminator.
    char text[16];
    for (uint32_t i = 0; i < tentacle_param_count; ++i) {
      std::snprintf(text, sizeof text, "TENTACLE_%u", i + 1);
      v.push_back(string_hash(text).value);
    }
    return v;
  }();
  // The static vector does not change after its initialization, so the pointer stays valid for
  // later callers.
  return names.data();
}

// The owner is visible now: shown and not suspended.
bool owner_visible_now(const entity_base* owner) {
  return (owner->flags & entity_base::flag_visible) != 0 && (owner->flags2 & entity_base::flags2_suspended) == 0;
}

// The animation state drives the tentacles while it exists and no cut scene
// plays.
bool state_drives(entity_base* owner) {
  // The null test comes first, so has_anim_state is asked only about a real entity.
  return owner != nullptr && interfaces_game().has_anim_state(owner) &&
         !g_game_state.cut_scene_playing;
}

void apply_pointed_ends(polytube_strand& s, const tentacle_interface::tentacle_info& info) {
  // front() and back() need at least one width, and a strand without points has none.
  if (s.widths.empty()) return;
  if (info.pointed_start) s.widths.front() = polytube_pair{0.0f, 0.0f};
  if (info.pointed_end) s.widths.back() = polytube_pair{0.0f, 0.0f};
}

// A tube the interface made goes back through the world; without a world
// (tools, tests) it is freed here.
void destroy_tube(polytube* p) {
  if (p == nullptr) return;
  if (world_entity_list* list = g_game_state.world_entities)
    world_destroy_entity(list, p);
  else
    delete p;
}

// The widths of every point of a strand: from start_width at the first point
// to end_width after `steps` steps (the last point lies beyond end_width
// when the open end takes a step off), then the pointed ends.
void taper_widths(polytube_strand& s, const tentacle_interface::tentacle_info& info) {
  const int32_t n = static_cast<int32_t>(s.widths.size());
  // With 5 points from 0.5 to 0.2 the closed form has 4 steps and ends at 0.2. With
  // open_end_minus_one there are 3 steps, giving 0.5, 0.4, 0.3, 0.2 and then 0.1.
  const int32_t steps = info.open_end_minus_one ? n - 2 : n - 1;
  for (int32_t k = 0; k < n; ++k) {
    // Too few points for a step: the whole tube keeps the start width.
    const float t = steps > 0 ? static_cast<float>(steps - k) / static_cast<float>(steps) : 1.0f;
    const float w = (1.0f - t) * info.end_width + t * info.start_width;
    s.widths[static_cast<uint32_t>(k)] = polytube_pair{w, w};
  }
  // Has to follow the loop, which would overwrite the zero widths at the ends.
  apply_pointed_ends(s, info);
}

}  // namespace


// ---- tentacle descriptions ----

tentacle_interface::tentacle_info::tentacle_info()
    : material(0),
      material_text(),
      start_width(0.0f),
      end_width(0.0f),
      default_pct(0.0f),
      target_pct(0.0f),
      current_pct(0.0f),
      start_pct(0.0f),
      point_names{},
      point_members{},
      layers{},
      render_kind_a(0),
      render_kind_b(0),
      open_end_minus_one(0),
      pointed_end(0),
      pointed_start(0),
      collide(0),
      last_param(0.0f),
      effect_name(0),
      keep(0),
      changed(0),
      pad_{} {}

tentacle_interface::tentacle_info::~tentacle_info() {
  point_names.release();
  point_members.release();
  layers.release();
}

void tentacle_interface::tentacle_info::set_material(const char* name) {
  material_text = name;
  material = string_hash(name).value;
}

void tentacle_interface::tentacle_info::post_unmash() {
  // The hash follows the text the data carry.
  if (material_text.length() > 0) material = string_hash(material_text.c_str()).value;
  // Entity pointers are only meaningful for a live owner; set_owner resolves them again from
  // point_names.
  point_members.release();
  // All four values agree after a load, so a tentacle starts at its default extension instead of
  // moving there.
  target_pct = current_pct = start_pct = default_pct;
  last_param = 0.0f;
  effect_name = 0;
  keep = changed = 0;
  pad_[0] = pad_[1] = 0;
}

// Called outside destruction, this runs no member destructors, so the text is finalized explicitly
// along with the vectors.
void tentacle_interface::tentacle_info::release_members() {
  material_text.finalize();
  point_names.release();
  point_members.release();
  layers.release();
}

void tentacle_interface::tentacle_info::unmash(mash_info& info, void* owner, uint32_t section) {
  material_text.unmash(info, owner, section);
  point_names.unmash_count(info, owner, section);
  point_names.unmash(info, owner, section);
  point_members.unmash_count(info, owner, section);
  point_members.unmash(info, owner, section);
  layers.unmash_count(info, owner, section);
  layers.unmash(info, owner, section);
}

// ---- life ----

tentacle_interface::tentacle_interface()
    : tentacles{}, tubes{}, end_targets{}, effect_ids{}, style_index(0), tentacle_count_at_start(0) {
  constructed = 1;
  tentacles.owns_elements = 1;
  reset_run_state();
  registry_add(this);
}

// Also runs after an explicit release_members call; registry_remove accepts an interface that is
// no longer listed.
tentacle_interface::~tentacle_interface() { release_members(); }

void tentacle_interface::reset_run_state() {
  retract = 0;
  pad_89[0] = pad_89[1] = pad_89[2] = 0;
  kept_first = 0;
  // Reads the present tentacle count, so this runs after loaded descriptions are in place. In the
  // constructor it gives 0, and add_tentacle raises it.
  kept_count = tentacles.size();
}

void tentacle_interface::post_unmash() {
  generic_interface::post_unmash();
  owner = nullptr;
  tentacles.post_unmash_elements();
  // Only the array is released. Unlike release_tubes, this passes no entry to destroy_tube, so
  // pointers that came with the data are not treated as live entities.
  tubes.release();
  end_targets.release();
  effect_ids.release();
  tentacle_count_at_start = 0;
  reset_run_state();
  registry_add(this);
}

void tentacle_interface::release_tubes() {
  for (polytube*& p : tubes) {
    destroy_tube(p);
    // Nulled at once, so tube() does not hand out a destroyed tube while the rest of the loop
    // runs.
    p = nullptr;
  }
  tubes.release();
  end_targets.release();
  effect_ids.release();
}

void tentacle_interface::release_members() {
  release_tubes();
  // Unregistering precedes the loss of the descriptions. When this happens during another
  // interface's update, the frame loop no longer finds this one and skips it.
  registry_remove(this);
  // Loaded descriptions give back what they hold; run-time ones are deleted.
  tentacles.owns_elements = 1;
  tentacles.clear();
  owner = nullptr;
}

void tentacle_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  tentacles.unmash_count(info, owner_object, section);
  tentacles.unmash(info, owner_object, section);
  tubes.unmash_count(info, owner_object, section);
  tubes.unmash(info, owner_object, section);
  end_targets.unmash_count(info, owner_object, section);
  end_targets.unmash(info, owner_object, section);
  effect_ids.unmash_count(info, owner_object, section);
  effect_ids.unmash(info, owner_object, section);
}

void tentacle_interface::add_tentacle(tentacle_info* info) {
  if (info == nullptr) return;
  tentacles.owns_elements = 1;
  // A description added after set_owner has no tube or effect slot, and update_tentacle passes
  // over it until set_owner runs again.
  tentacles.push_back(info);
  // TODO(interfaces): which of the owner's data gives the kept range is not
  // known, so every tentacle may come out.
  kept_first = 0;
  // This replaces any range given before, so set_kept_range belongs after the last add.
  kept_count = tentacle_count();
}

// The range is not checked against the tentacle count; the frame methods bound their own indices.
void tentacle_interface::set_kept_range(uint32_t first, uint32_t count) {
  kept_first = first;
  kept_count = count;
}

void tentacle_interface::set_style_index(uint32_t index) { style_index = index; }

// ---- set-up ----

entity_base* tentacle_interface::set_owner(entity_base* e) {
  // Tubes belong to the owner they were laid along.
  release_tubes();
  owner = e;
  // A null owner only detaches: the old tubes are already gone, and the descriptions remain for
  // the next owner.
  if (e == nullptr) return e;
  const uint32_t n = tentacle_count();
  end_targets.reserve(n);
  effect_ids.reserve(n);
  // Records the first nonzero count; later owners do not change it until post_unmash clears it.
  if (tentacle_count_at_start == 0) tentacle_count_at_start = n;
  // An owner that is not a conglomerate still gets its tubes, but every member lookup stays null
  // and no control points are added.
  conglomerate* body = e->is_conglomerate() ? static_cast<conglomerate*>(e) : nullptr;
  world_entity_list* world = g_game_state.world_entities;

  for (uint32_t i = 0; i < n; ++i) {
    tentacle_info* info = tentacles[i];
    // One entry goes into each parallel array per pass, matching the tube pushed at the end, so
    // index i means the same tentacle in all of them.
    end_targets.push_back(0);
    effect_ids.push_back(0);
    uint32_t id = 0;
    make_unique_entity_id(&id, "tentacle_ifc");
    auto* p = new polytube(string_hash(id), 0u);
    p->set_tube_radius(info->start_width);
    p->set_render_color(0xFFFFFFFFu);
    p->tiles_per_meter = tentacle_tiles_per_meter;
    p->set_geometry_mode(tentacle_geometry_mode);
    p->reversed = 0;
    p->set_strand_count(0);
    p->set_visible(true, false);

    p->clear();
    p->geometry.points.reserve(info->point_names.size());
    info->point_members.release();
    for (uint32_t j = 0; j < info->point_names.size(); ++j) {
      entity_base* member = nullptr;
      if (body != nullptr) {
        const int16_t index = body->find_member_index(info->point_names[j]);
        if (index >= 0) member = body->get_member_entity(index);
      }
      info->point_members.push_back(member);
      // A name the body lacks places no point; its slot stays null.
      if (member == nullptr) continue;
      vector3d at;
      member->get_abs_position(at);
      // Members report world positions while control points are kept in the tube's own space.
      p->add_control_pt(p->world_to_local(at));
    }
    // Uses the final point count, so it has to come after the loop that adds the points.
    p->geometry.set_segments(p->point_count(), tentacle_geometry_mode);
    entity_release_to_world(world, p);
    tubes.push_back(p);
  }
  // Shaping pairs tubes with descriptions by index and fits strands to their points, so the tubes
  // must already be laid.
  shape_tubes();
  return e;
}

void tentacle_interface::shape_tubes() {
  for (uint32_t i = 0; i < tentacle_count() && i < tubes.size(); ++i) {
    tentacle_info& info = *tentacles[i];
    polytube* p = tubes[i];
    if (p == nullptr) continue;
    const uint32_t layer_count = info.layers.empty() ? 1 : info.layers.size();
    p->set_render_kinds(info.render_kind_a, info.render_kind_b);
    p->set_strand_count(static_cast<int32_t>(layer_count));
    // taper_widths spreads over the widths a strand already has, so the strands are fitted to the
    // points first.
    p->fit_strands_to_points();
    p->collide = info.collide;
    for (uint32_t l = 0; l < layer_count && l < polytube_max_strands; ++l)
      if (p->strand_ptrs[l] != nullptr) taper_widths(*p->strand_ptrs[l], info);
    if (!info.layers.empty()) {
      for (uint32_t l = 0; l < layer_count && l < polytube_max_strands; ++l) tube_layer_set_up(p, l, info.layers[l]);
      p->refresh_strands_animated();
      p->geometry.shape_changed = 1;
      p->geometry.bounds_dirty = 1;
      p->geometry.update_bounds();
    }
    p->set_material_hash(info.material);
  }
}

void tentacle_interface::style_web_tube(polytube* p, float radius) {
  if (p == nullptr || style_index >= tentacle_count()) return;
  const tentacle_info& info = *tentacles[style_index];
  // Zero counts as a given radius; only a negative one falls back to start_width. There is no
  // taper here as in shape_tubes, only the pointed ends.
  p->set_tube_radius(radius < 0.0f ? info.start_width : radius);
  p->set_render_kinds(info.render_kind_a, info.render_kind_b);
  p->collide = info.collide;
  if (info.layers.empty()) {
    p->set_strand_count(1);
    p->fit_strands_to_points();
    if (p->strand_ptrs[0] != nullptr) apply_pointed_ends(*p->strand_ptrs[0], info);
  } else {
    const uint32_t layer_count = std::min(info.layers.size(), polytube_max_strands);
    p->set_strand_count(static_cast<int32_t>(layer_count));
    p->fit_strands_to_points();
    for (uint32_t l = 0; l < layer_count; ++l) {
      tube_layer_set_up(p, l, info.layers[l]);
      if (p->strand_ptrs[l] != nullptr) apply_pointed_ends(*p->strand_ptrs[l], info);
    }
  }
  // The material is looked up in the owner's pack when it came from one.
  entity_base* o = get_owner();
  resource_pack_slot* slot = o != nullptr && o->is_actor() ? static_cast<actor*>(o)->pack_slot : nullptr;
  // The scope lasts until the function returns, so the material hash must be set after this line.
  resource_context_scope scope(slot);
  p->set_material_hash(info.material);
}

// ---- the frame ----

void tentacle_interface::frame_advance(float dt) {
  entity_base* owner_entity = get_owner();
  if (owner_entity == nullptr) return;
  // The order matters: the gate restores defaults where the state gives no value, the blend
  // adjusts targets where it does, and only then do the current percentages move. The tubes are
  // updated last from those.
  gate_by_state();
  blend_by_state(dt);
  approach_targets(dt);
  // Cleared only after approach_targets has read it, so a retract set on a living owner still
  // zeroes the targets for one frame. A dead owner keeps it and goes on retracting.
  if (owner_entity->is_alive()) retract = 0;
  const bool visible = owner_visible_now(owner_entity) && !retract;
  for (uint32_t i = 0; i < tentacle_count(); ++i) update_tentacle(i, visible);
}

void tentacle_interface::gate_by_state() {
  if (state_drives(get_owner())) {
    const uint32_t* names = param_names();
    // Only sixteen names exist: with 20 tentacles driven is 16, and the last four have no
    // parameter to look up.
    const uint32_t driven = std::min(tentacle_param_count, tentacle_count());
    for (uint32_t i = 0; i < driven; ++i) {
      float value = 0.0f, second = 0.0f;
      const bool found = interfaces_game().state_float_param(get_owner(), names[i], &value, &second);
      // A parameter the state supplies is left for blend_by_state. A keep mark spares the tentacle
      // from the reset even without one.
      if (found || tentacles[i]->keep || i >= kept_count) continue;
      const uint32_t j = kept_first + i;
      if (j >= tentacle_count()) continue;
      tentacles[j]->target_pct = tentacles[j]->start_pct = tentacles[i]->default_pct;
      tentacles[j]->last_param = 0.0f;
    }
  }
  // The mark lasts a single frame, and is cleared even when no animation state drives the
  // tentacles.
  for (tentacle_info* info : tentacles) info->keep = 0;
}

void tentacle_interface::blend_by_state(float) {
  if (!state_drives(get_owner())) return;
  const uint32_t* names = param_names();
  const uint32_t driven = std::min(tentacle_param_count, tentacle_count());
  for (uint32_t i = 0; i < driven; ++i) {
    float v = 0.0f, second = 0.0f;
    if (!interfaces_game().state_float_param(get_owner(), names[i], &v, &second)) continue;
    tentacle_info& info = *tentacles[i];
    const float t = info.last_param;
    // A rising parameter only records the second value as start_pct. While it falls, the target
    // covers the same share of its remaining distance: with start 100, target 0 and the parameter
    // going 1.0, 0.75, 0.5, the target becomes 25 and then 50. An unchanged parameter leaves the
    // target alone.
    if (v > t)
      info.start_pct = second;
    else if (v > 0.0f && t > 0.0f)
      info.target_pct = info.target_pct + (info.start_pct - info.target_pct) * (t - v) / t;
    info.last_param = v;
  }
}

void tentacle_interface::approach_targets(float dt) {
  entity_base* owner_entity = get_owner();
  if (owner_entity == nullptr) return;
  const bool slow = (owner_entity->flags2 & flags2_slow_tentacles) != 0 || retract;
  // At dt = 1/60 the fast step is 500 points, so 0 to 100 takes one frame; the slow step is 10
  // points, so it takes ten.
  const float step = (slow ? retract_rate : extend_rate) * dt;
  const bool visible = owner_visible_now(owner_entity);
  for (uint32_t i = 0; i < tentacle_count(); ++i) {
    tentacle_info& info = *tentacles[i];
    // The first comparison keeps the unsigned subtraction from wrapping. A range of first 2 and
    // count 3 keeps tentacles 2, 3 and 4.
    const bool kept = i >= kept_first && i - kept_first < kept_count;
    if (!visible || retract || !kept) info.target_pct = 0.0f;
    // The min and max below stop at the target, so a large step cannot overshoot and swing back.
    if (info.current_pct < info.target_pct)
      info.current_pct = std::min(info.current_pct + step, info.target_pct);
    else if (info.current_pct > info.target_pct)
      info.current_pct = std::max(info.current_pct - step, info.target_pct);
  }
}

void tentacle_interface::update_tentacle(uint32_t i, bool visible) {
  if (i >= tentacle_count() || i >= effect_ids.size()) return;
  polytube* p = tube(i);
  if (p == nullptr) return;
  tentacle_info& info = *tentacles[i];
  const float pct = info.current_pct;
  const bool out = pct > shown_pct;
  if (!out) {
    // Points are not followed while hidden; they are laid again from the members on the first
    // frame the tube is out.
    p->set_visible(false, false);
  } else {
    // Point j follows the j-th member found; a member the body lacked placed
    // no point. The tube may have fewer points than members, or more.
    uint32_t j = 0;
    // For members A, null, C and two points, A takes point 0 and C point 1, the same order in
    // which set_owner added them. Surplus points stay where they were.
    for (uint32_t m = 0; m < info.point_members.size() && j < p->point_count(); ++m) {
      entity_base* member = info.point_members[m];
      if (member == nullptr) continue;
      vector3d at;
      member->get_abs_position(at);
      p->geometry.points[j++] = p->world_to_local(at);
      p->geometry.bounds_dirty = 1;
      p->geometry.shape_changed = 1;
    }
    // A percentage of 50 gives a scale of 0.5. Nothing limits it here, so 150 gives 1.5.
    p->width_scale = pct / 100.0f;
    p->set_visible(true, false);
    entity_mark_moved(p->handle);
    if (p->geometry.bounds_dirty) p->geometry.update_bounds();
    p->refresh_region_entries(nullptr);
  }
  // The tube stays shown while it shrinks under a hidden or retracting owner, but the effect stops
  // at once because visible is already false.
  if (visible && out) {
    // A zero id means none is playing, so a running effect is not started again every frame.
    if (info.effect_name != 0 && effect_ids[i] == 0)
      effect_ids[i] = p->add_ise_effect_on_kind2(string_hash(info.effect_name), string_hash());
  } else {
    stop_effect(i);
  }
}

void tentacle_interface::reset_to_defaults() {
  entity_base* owner_entity = get_owner();
  if (owner_entity == nullptr || !interfaces_game().has_anim_state(owner_entity)) return;
  for (tentacle_info* info : tentacles) {
    // current_pct is left alone, so the tentacle travels back through approach_targets instead of
    // jumping.
    info->target_pct = info->start_pct = info->default_pct;
    info->last_param = 0.0f;
    info->keep = 0;
  }
}

// ---- script setters ----

void tentacle_interface::set_end_target(uint32_t i, uint32_t entity_handle) {
  // The array is empty until set_owner fills it with zeros, so a handle given earlier is dropped.
  if (i < end_targets.size()) end_targets[i] = entity_handle;
}

void tentacle_interface::set_default_pct(uint32_t i, float pct) {
  if (i >= tentacle_count()) return;
  tentacle_info& info = *tentacles[i];
  info.default_pct = info.target_pct = info.start_pct = pct;
  // From zero, the next positive parameter counts as a rise in blend_by_state, which takes a fresh
  // start_pct before any blending.
  info.last_param = 0.0f;
}

void tentacle_interface::set_effect(uint32_t i, string_hash name) {
  if (i >= tentacle_count()) return;
  // The old effect must stop first: update_tentacle starts the new name only when the id is 0.
  stop_effect(i);
  tentacles[i]->effect_name = name.value;
}

void tentacle_interface::stop_effect(uint32_t i) {
  if (i >= effect_ids.size() || effect_ids[i] == 0) return;
  if (polytube* p = tube(i)) p->stop_ise_effect(effect_ids[i]);
  // Cleared even without a tube, so a repeated stop does nothing.
  effect_ids[i] = 0;
}

void tentacle_interface::play_effect(uint32_t i, string_hash name) {
  // The returned id is not stored, so stop_effects does not reach an effect started here.
  if (polytube* p = tube(i)) p->add_ise_effect_on(name, string_hash());
}

void tentacle_interface::stop_effects() {
  for (uint32_t i = 0; i < effect_ids.size(); ++i) stop_effect(i);
}

// ---- the registry ----

void tentacle_interfaces_frame_advance(float dt) {
  frame_trace("tentacle_interfaces_frame_advance", dt);
  // Held for the whole walk. The lock is recursive because an interface released during an update
  // calls registry_remove on this same thread.
  recursive_lock_guard guard(&registry_lock);
  // An interface may go during another's update: walk a copy, and skip those
  // no longer registered.
  const std::vector<tentacle_interface*> live = registry();
  // Interfaces registered during the walk are not in the copy and get their first update next
  // frame.
  for (tentacle_interface* t : live) {
    if (std::find(registry().begin(), registry().end(), t) == registry().end()) continue;
    // An owner marked for removal keeps its interface registered until it
    // goes, but its tentacles no longer move.
    const entity_base* owner = t->get_owner();
    if (owner == nullptr || (owner->flags & entity_base::flag_in_limbo) != 0) continue;
    t->frame_advance(dt);
  }
}

uint32_t tentacle_interface_registry_count() {
  recursive_lock_guard guard(&registry_lock);
  return static_cast<uint32_t>(registry().size());
}

// On false the two outputs are left unwritten, so callers must test the result before reading
// them.
bool tentacle_interface_span(entity_base* e, uint32_t* first, uint32_t* count) {
  tentacle_interface* t = entity_tentacle_interface(e);
  if (t == nullptr) return false;
  *first = t->kept_first;
  *count = t->tentacle_count();
  return true;
}

void tentacle_interface_write(entity_base* e, uint32_t record, float value) {
  tentacle_interface* t = entity_tentacle_interface(e);
  if (t == nullptr || record >= t->tentacle_count()) return;
  tentacle_interface::tentacle_info& info = *t->tentacles[record];
  // The current percentage follows through approach_targets, which zeroes the target again if the
  // record lies outside the kept range.
  info.target_pct = info.start_pct = value;
  info.last_param = 0.0f;
  info.changed = 1;
}

tentacle_interface* entity_tentacle_interface(const entity_base* e) {
  generic_interface* iface = e != nullptr ? entity_get_interface(e, interface_type_tentacle) : nullptr;
  // The hash must match exactly, so the cast below is made only for this very class; a derived
  // class would yield null.
  if (iface == nullptr || iface->get_class_hash() != tentacle_interface::mash_class_hash) return nullptr;
  return static_cast<tentacle_interface*>(iface);
}

void bind_tentacle_mash_classes() {
  mash_bind_class<tentacle_interface>();
  mash_bind_class<tentacle_interface::tentacle_info>();
}
