#include "interfaces/tentacle_interface.h"

#include <algorithm>
#include <cstdio>

#include "core/base/stub_log.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/polytube/polytube.h"

namespace {

constexpr float shown_pct = 0.0001f;
constexpr float extend_rate = 30000.0f;   // percentage points per second
constexpr float retract_rate = 600.0f;    // while retracting or withdrawing slowly
constexpr uint32_t flags2_slow_tentacles = 0x40000;

constexpr tentacle_interface_services hook_defaults = answering_nothing<tentacle_interface_services>();

recursive_lock registry_lock = {};
std::vector<tentacle_interface*>& registry() {
  static std::vector<tentacle_interface*>* list = new std::vector<tentacle_interface*>();
  return *list;
}

// "TENTACLE_1" to "TENTACLE_16", hashed once.
const uint32_t* param_names() {
  static const auto names = [] {
    std::vector<uint32_t> v;
    char text[16];
    for (uint32_t i = 0; i < tentacle_param_count; ++i) {
      std::snprintf(text, sizeof text, "TENTACLE_%u", i + 1);
      v.push_back(string_hash(text).value);
    }
    return v;
  }();
  return names.data();
}

// The owner is visible now: shown and not suspended.
bool owner_visible_now(const entity_base* owner) {
  return (owner->flags & entity_base::flag_visible) != 0 && (owner->flags2 & entity_base::flags2_suspended) == 0;
}

// The animation state drives the tentacles while it exists and no cut scene
// plays.
bool state_drives(entity_base* owner) {
  return owner != nullptr && tentacle_interface_hooks().has_anim_state(owner) &&
         !tentacle_interface_hooks().cut_scene_playing();
}

}  // namespace

constinit service_table<tentacle_interface_services> tentacle_interface_hooks{hook_defaults};

tentacle_interface::tentacle_interface() {
  recursive_lock_guard guard(&registry_lock);
  registry().push_back(this);
}

tentacle_interface::~tentacle_interface() {
  recursive_lock_guard guard(&registry_lock);
  std::vector<tentacle_interface*>& list = registry();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

uint32_t tentacle_interface::add_tentacle(polytube* tube_entity, const std::vector<uint32_t>& chain,
                                          float default_pct) {
  tentacle_info info;
  info.default_pct = info.target_pct = info.start_pct = default_pct;
  infos.push_back(info);
  tubes.push_back(tube_entity != nullptr ? tube_entity->handle : 0);
  chains.push_back(chain);
  end_targets.push_back(0);
  effect_ids.push_back(0);
  // TODO(interfaces): the kept range the owner's data gives; until then every
  // tentacle may come out.
  kept_first = 0;
  kept_count = tentacle_count();
  return tentacle_count() - 1;
}

void tentacle_interface::set_kept_range(uint32_t first, uint32_t count) {
  kept_first = first;
  kept_count = count;
}

polytube* tentacle_interface::tube(uint32_t i) const {
  if (i >= tubes.size()) return nullptr;
  entity_base* e = entity_base_from_handle(tubes[i]);
  return e != nullptr && e->is_polytube() ? static_cast<polytube*>(e) : nullptr;
}

// ---- the frame ----

void tentacle_interface::frame_advance(float dt) {
  entity_base* owner_entity = get_owner();
  if (owner_entity == nullptr) return;
  gate_by_state();
  blend_by_state(dt);
  approach_targets(dt);
  if (owner_entity->is_alive()) retract = 0;
  const bool visible = owner_visible_now(owner_entity) && !retract;
  for (uint32_t i = 0; i < tentacle_count(); ++i) update_tentacle(i, visible);
}

void tentacle_interface::gate_by_state() {
  if (state_drives(get_owner())) {
    const uint32_t* names = param_names();
    const uint32_t driven = std::min(tentacle_param_count, tentacle_count());
    for (uint32_t i = 0; i < driven; ++i) {
      float value = 0.0f, second = 0.0f;
      const bool found = tentacle_interface_hooks().state_float_param(get_owner(), names[i], &value, &second);
      if (found || infos[i].keep || i >= kept_count) continue;
      const uint32_t j = kept_first + i;
      if (j >= tentacle_count()) continue;
      infos[j].target_pct = infos[j].start_pct = infos[i].default_pct;
      infos[j].last_param = 0.0f;
    }
  }
  for (tentacle_info& info : infos) info.keep = 0;
}

void tentacle_interface::blend_by_state(float) {
  if (!state_drives(get_owner())) return;
  const uint32_t* names = param_names();
  const uint32_t driven = std::min(tentacle_param_count, tentacle_count());
  for (uint32_t i = 0; i < driven; ++i) {
    float v = 0.0f, second = 0.0f;
    if (!tentacle_interface_hooks().state_float_param(get_owner(), names[i], &v, &second)) continue;
    tentacle_info& info = infos[i];
    const float t = info.last_param;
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
  const float step = (slow ? retract_rate : extend_rate) * dt;
  const bool visible = owner_visible_now(owner_entity);
  for (uint32_t i = 0; i < tentacle_count(); ++i) {
    tentacle_info& info = infos[i];
    const bool kept = i >= kept_first && i - kept_first < kept_count;
    if (!visible || retract || !kept) info.target_pct = 0.0f;
    if (info.current_pct < info.target_pct)
      info.current_pct = std::min(info.current_pct + step, info.target_pct);
    else if (info.current_pct > info.target_pct)
      info.current_pct = std::max(info.current_pct - step, info.target_pct);
  }
}

void tentacle_interface::update_tentacle(uint32_t i, bool visible) {
  if (i >= tentacle_count()) return;
  polytube* p = tube(i);
  if (p == nullptr) return;
  const float pct = infos[i].current_pct;
  const bool out = pct > shown_pct;
  if (!out) {
    p->set_visible(false, false);
  } else {
    // The chain may be shorter than the point list: only the points it
    // reaches follow it.
    const std::vector<uint32_t>& chain = chains[i];
    const uint32_t n = std::min(p->point_count(), static_cast<uint32_t>(chain.size()));
    for (uint32_t j = 0; j < n; ++j) {
      entity_base* member = entity_base_from_handle(chain[j]);
      if (member == nullptr) continue;
      vector3d at;
      member->get_abs_position(at);
      p->geometry.points[j] = p->world_to_local(at);
      p->geometry.bounds_dirty = 1;
      p->geometry.shape_changed = 1;
    }
    p->width_scale = pct / 100.0f;
    p->set_visible(true, false);
    entity_mark_moved(p->handle);
    if (p->geometry.bounds_dirty) p->geometry.update_bounds();
    p->refresh_region_entries(nullptr);
  }
  if (visible && out) {
    if (infos[i].effect_name.value != 0 && effect_ids[i] == 0)
      effect_ids[i] = p->add_ise_effect_on_kind2(infos[i].effect_name, string_hash());
  } else if (effect_ids[i] != 0) {
    p->stop_ise_effect(effect_ids[i]);
    effect_ids[i] = 0;
  }
}

void tentacle_interface::reset_to_defaults() {
  entity_base* owner_entity = get_owner();
  if (owner_entity == nullptr || !tentacle_interface_hooks().has_anim_state(owner_entity)) return;
  for (tentacle_info& info : infos) {
    info.target_pct = info.start_pct = info.default_pct;
    info.last_param = 0.0f;
    info.keep = 0;
  }
}

// ---- script setters ----

void tentacle_interface::set_end_target(uint32_t i, uint32_t entity_handle) {
  if (i < end_targets.size()) end_targets[i] = entity_handle;
}

void tentacle_interface::set_default_pct(uint32_t i, float pct) {
  if (i >= tentacle_count()) return;
  tentacle_info& info = infos[i];
  info.default_pct = info.target_pct = info.start_pct = pct;
  info.last_param = 0.0f;
}

void tentacle_interface::set_effect(uint32_t i, string_hash name) {
  if (i >= tentacle_count()) return;
  if (effect_ids[i] != 0) {
    if (polytube* p = tube(i)) p->stop_ise_effect(effect_ids[i]);
    effect_ids[i] = 0;
  }
  infos[i].effect_name = name;
}

// ---- the registry ----

void tentacle_interfaces_frame_advance(float dt) {
  frame_trace("tentacle_interfaces_frame_advance", dt);
  recursive_lock_guard guard(&registry_lock);
  // An interface may go during another's update: walk a copy, and skip those
  // no longer registered.
  const std::vector<tentacle_interface*> live = registry();
  for (tentacle_interface* t : live) {
    if (std::find(registry().begin(), registry().end(), t) == registry().end()) continue;
    t->frame_advance(dt);
  }
}

uint32_t tentacle_interface_registry_count() {
  recursive_lock_guard guard(&registry_lock);
  return static_cast<uint32_t>(registry().size());
}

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
  tentacle_interface::tentacle_info& info = t->infos[record];
  info.target_pct = info.start_pct = value;
  info.last_param = 0.0f;
  info.changed = 1;
}

tentacle_interface* entity_tentacle_interface(const entity_base* e) {
  generic_interface* iface = e != nullptr ? entity_get_interface(e, interface_type_tentacle) : nullptr;
  if (iface == nullptr || iface->get_class_hash() != tentacle_interface::mash_class_hash) return nullptr;
  return static_cast<tentacle_interface*>(iface);
}
