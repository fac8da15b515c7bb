#include "ui/trackers/entity_tracker.h"

#include <algorithm>
#include <cmath>

#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "render/city/view/world_view.h"
#include "core/debug/debug.h"
#include "ui/root/ui_front_end.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/radar/poi_widget.h"
#include "ui/trackers/fog_marker.h"

namespace {

constexpr int32_t radar_image = 31;

entity_base* resolve(entity_handle h) { return static_cast<entity_base*>(entity_from_handle(h)); }

void drop_marker(radar_marker*& m) {
  if (m == nullptr) return;
  IGO3DRadarWidget::instance().RemoveMarker(m);
  delete m;
  m = nullptr;
}

template <class T>
void destroy(T*& p) {
  delete p;
  p = nullptr;
}

// NaN clamps to the low end, as a comparison that fails keeps the minimum.
float clamp_to(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

}  // namespace

color32 tracker_poi_colour(int32_t icon) {
  switch (icon) {
    case 0: return {60, 180, 60, 255};
    case 1: case 3: case 7: case 9: case 12: case 14: return {230, 208, 63, 255};
    case 2: case 11: return {220, 48, 48, 255};
    case 4: return {80, 205, 32, 255};
    case 5: return {100, 90, 20, 255};
    case 6: case 13: return {70, 140, 220, 255};
    case 8: case 10: return {190, 190, 190, 255};
    case 15: return {220, 150, 40, 255};
    case 16: return {208, 191, 61, 255};
    case 17: return {195, 97, 28, 255};
    case 18: return {95, 115, 176, 255};
    default: return {255, 255, 255, 255};
  }
}

// ---- tracker_poi ----

int32_t tracker_poi::style_of_icon(int32_t icon) {
  switch (icon) {
    case 0: case 16: return 0;
    case 1: case 14: case 18: return 1;
    case 17: return 2;
    default: return 3;
  }
}

tracker_poi::tracker_poi(int32_t icon_) : icon(icon_) {
  if (icon == 5) blink_scale = 0.5f;
  icon_widget = new IGO3DPoiSimpleWidget(style_of_icon(icon));
  icon_widget->Init();
  icon_widget->SetTint(tracker_poi_colour(icon));
  icon_widget->SetVisible(false);
  base_scale = icon_widget->GetScale();
  icon_widget->life_bar_shown = 0;
}

tracker_poi::~tracker_poi() {
  destroy(extra_widget);
  destroy(icon_widget);
  destroy(life_bar_widget);
}

void tracker_poi::set_active(bool on) {
  if ((active != 0) == on) return;
  active = on ? 1 : 0;
  if (extra_widget != nullptr) extra_widget->SetVisible(on);
  if (icon_widget != nullptr) icon_widget->SetVisible(on);
}

void tracker_poi::update(float dt) {
  if (icon_widget == nullptr) return;
  last_active = active;
  if (active == 0) return;
  icon_widget->Update(dt);
  if (extra_widget != nullptr) extra_widget->Update(dt);
  if (life_bar_widget != nullptr) life_bar_widget->Update(dt);
  float alpha = resting_alpha;
  if (blinking != 0) {
    constexpr float half = 0.2f;
    blink_timer += blink_rising != 0 ? dt : -dt;
    if (blink_timer > half) {
      blink_timer = half;
      blink_rising = 0;
    } else if (blink_timer < 0.0f) {
      blink_timer = 0.0f;
      blink_rising = 1;
    }
    const float t = blink_timer / half;
    blink_scale = 0.8f * base_scale + 0.2f * base_scale * t;
    alpha = 0.7f + 0.3f * t;
    icon_widget->SetScale(blink_scale);
  }
  icon_widget->SetAlpha(alpha);
  if (life_bar_widget != nullptr) life_bar_widget->SetAlpha(alpha);
}

float tracker_poi::get_life_value() const {
  if (icon_widget != nullptr && icon_widget->life_bar_shown != 0) return static_cast<float>(icon_widget->life_value);
  return -1.0f;
}

void tracker_poi::set_life_values(float v, float maximum) {
  if (icon_widget == nullptr) return;
  icon_widget->life_value = static_cast<int32_t>(v);
  if (maximum >= 0.0f) icon_widget->life_maximum = static_cast<int32_t>(maximum);
}

// ---- IGO3DWPTWidget ----

IGO3DWPTWidget::IGO3DWPTWidget() = default;

void IGO3DWPTWidget::set_active(bool on) {
  active = on ? 1 : 0;
  if (on) {
    shown = 1;
    fading_in = 1;
    fading_out = 0;
    fade_time = 0.0f;
  } else if (shown != 0 && fading_in == 0 && fading_out == 0 && ring_entity != 0) {
    fade_time = 0.0f;
    fading_out = 1;
    fading_in = 0;
  }
}

void IGO3DWPTWidget::update(float dt) {
  if (fading_in == 0 && fading_out == 0) return;
  fade_time += dt;
  if (fade_time < fade_length) return;
  if (fading_out != 0) shown = 0;
  fading_in = fading_out = 0;
  fade_time = fade_length;
}

fog_holder::fog_holder(entity_handle) {}

// ---- entity_tracker ----

entity_tracker::entity_tracker(entity_tracker_table* table_, entity_handle entity_) : entity(entity_), table(table_) {
  entity_base* e = resolve(entity);
  const bool ai_actor = e != nullptr && e->is_actor() && static_cast<actor*>(e)->get_ai_core() != nullptr;
  marker = new radar_marker(ai_actor ? 2 : 10, radar_image);
  poi = new tracker_poi(2);
  poi->blinking = 1;
  wpt = new IGO3DWPTWidget();
  set_wpt_widget_render_scale(7.0f);
}

entity_tracker::~entity_tracker() {
  if (urgent != 0) {
    if (table != nullptr) table->urgent = 0;
    urgent = 0;
  }
  if (combat_target_record* r = combat_target_list_find(entity); r != nullptr && r->kind == 4) r->disabled_time = -1.0f;
  drop_marker(marker);
  destroy(poi);
  destroy(stealth_widget);
  release_fog();
  destroy(wpt);
  // TODO(ui): the UI root's per-entity table drops the entity once it has one.
}

void entity_tracker::release_fog() {
  if (fog == nullptr) return;
  // TODO(ui): the fog entity goes through world_destroy_entity once it is spawned.
  destroy(fog);
}

void entity_tracker::set_poi_icon(int32_t icon) {
  int32_t kept_mode = 0;
  float kept_life = 0.0f;
  if (poi != nullptr && poi->icon != icon && icon != 11) {
    kept_mode = poi->mode;
    if (kept_mode == 2) kept_life = poi->get_life_value();
    destroy(poi);
  } else if (poi != nullptr) {
    kept_mode = poi->mode;
  }
  if (marker != nullptr && marker->icon != icon) drop_marker(marker);
  if (poi == nullptr && icon != 11) {
    poi = new tracker_poi(icon);
    poi->mode = kept_mode;
    if (kept_mode == 2) poi->set_life_values(kept_life, -1.0f);
  }
  if (marker == nullptr) marker = new radar_marker(icon, radar_image);
  if (icon == 3) set_fog_obj(0.0f);
  if (icon == 17 || icon == 2) {
    wpt->active = 0;
    if (wpt->shown != 0 && wpt->fading_in == 0 && wpt->fading_out == 0 && wpt->ring_entity != 0) {
      wpt->fade_time = 0.0f;
      wpt->fading_out = 1;
      wpt->fading_in = 0;
    }
    wpt_active = wpt_sticky = 0;
  }
}

void entity_tracker::set_poi_active(bool on) {
  if (poi != nullptr) {
    poi->set_active(on);
    if (on && stealth_widget != nullptr) stealth_widget->SetVisible(false);
  }
  if (marker != nullptr) {
    if ((marker->pulsing != 0) != on) {
      marker->pulsing = on ? 1 : 0;
      marker->pulse_timer = 0.0f;
    }
    marker->pulse_count = 2;
  }
  const int32_t icon = poi != nullptr ? poi->icon : 11;
  const bool ringless = icon == 17 || icon == 2;
  if (!ringless) enable_zlock(on ? 0.0f : -1.0f);
  if (wpt_sticky == 0 && !ringless) set_wpt_widget_active(on, false);
  if (fog != nullptr) set_fog_active(on);
}

void entity_tracker::set_fog_obj(float) {
  release_fog();
  fog = new fog_holder(entity);
}

void entity_tracker::set_fog_render_color(float r, float g, float b) {
  if (fog == nullptr) return;
  auto c = [](float v) { return static_cast<uint8_t>(clamp_to(v, 0.0f, 1.0f) * 255.0f); };
  fog->colour = {c(r), c(g), c(b), 255};
  if (entity_base* e = resolve(fog->fog_entity); e != nullptr) {
    // TODO(ui): the fog entity's render colour once the fog entity is spawned.
  }
}

void entity_tracker::set_fog_active(bool on) {
  if (fog == nullptr) return;
  fog->visible = on ? 1 : 0;
  if (entity_base* e = resolve(fog->fog_entity); e != nullptr) e->set_visible(on, false);
}

void entity_tracker::set_stealth_widget_color(float r, float g, float b) {
  if (stealth_widget == nullptr) return;
  auto c = [](float v) { return static_cast<uint8_t>(clamp_to(v, 0.0f, 255.0f)); };
  stealth_colour = {c(r), c(g), c(b), 255};
  stealth_widget->SetColor(stealth_colour.r / 255.0f, stealth_colour.g / 255.0f, stealth_colour.b / 255.0f);
}

void entity_tracker::enable_zlock(float value) {
  if (value >= 0.0f) {
    combat_target_record* r = combat_target_list_get_or_create(entity, 4, true);
    if (r != nullptr && r->kind == 4) r->disabled_time = value;
  } else if (combat_target_record* r = combat_target_list_find(entity); r != nullptr && r->kind == 4) {
    r->disabled_time = -1.0f;
  }
}

void entity_tracker::set_mini_map_active(bool on) {
  if (marker != nullptr) marker->shown_on_mini_map = on ? 1 : 0;
}

void entity_tracker::set_wpt_widget_active(bool on, bool sticky) {
  wpt_active = on ? 1 : 0;
  wpt_sticky = sticky ? 1 : 0;
  wpt->set_active(on);
}

void entity_tracker::set_wpt_widget_render_scale(float s) {
  // TODO(ui): the ring entity's render scale (s, s, s) once it is spawned.
  wpt->render_scale = s;
}

void entity_tracker::set_dot_visible(bool on) {
  if (poi != nullptr) poi->dot_visible = on ? 1 : 0;
}

void entity_tracker::set_inner_ring_radius(float r) { inner_ring_radius = std::max(0.0f, r); }

void entity_tracker::set_outer_ring_radius(float r) { outer_ring_radius = std::max(inner_ring_radius, std::max(0.0f, r)); }

void entity_tracker::set_urgent(bool on) {
  if ((urgent != 0) == on) return;
  urgent = on ? 1 : 0;
  if (table != nullptr) table->urgent = urgent;
}

void entity_tracker::set_life_bar(bool on) {
  if (poi == nullptr || poi->icon_widget == nullptr) return;
  poi->icon_widget->life_bar_shown = on ? 1 : 0;
  if (poi->life_bar_widget != nullptr) poi->life_bar_widget->SetVisible(on);
}

void entity_tracker::set_life_bar_values(float v, float maximum) {
  if (poi != nullptr) poi->set_life_values(v, maximum);
}

float entity_tracker::get_current_life() const {
  if (poi != nullptr && poi->icon_widget != nullptr) return static_cast<float>(poi->icon_widget->life_value);
  return -1.0f;
}

void entity_tracker::update(float dt) {
  entity_base* e = resolve(entity);
  vector3d where{0.0f, 0.0f, 0.0f};
  if (e != nullptr) e->get_abs_position(where);
  const bool gone = e == nullptr || vector3d_length_squared(where) <= 1.0f;
  if (marker != nullptr) {
    if (e != nullptr) marker->position = where;
    marker->Update(dt);
    if (poi != nullptr && poi->icon_widget != nullptr) {
      poi->icon_widget->pulse_scale = marker->pulse_value;
      poi->icon_widget->pulse_alpha = marker->pulse_value;
    }
  }
  if (poi != nullptr) poi->update(dt);
  wpt->update(dt);
  if (fog != nullptr) {
    const matrix4x4& cam = g_world_view.camera;
    fog_column_update(*this, vector3d(cam.m[3][0], cam.m[3][1], cam.m[3][2]));
  }
  // A tracker whose entity is gone keeps its slot; only its icon goes.
  if (gone && poi != nullptr && poi->active != 0) set_poi_active(false);
}

// ---- city_life_tracker ----

city_life_tracker::city_life_tracker(int32_t icon_, int32_t image) : icon(icon_) {
  marker = new radar_marker(icon, image);
}

city_life_tracker::~city_life_tracker() { drop_marker(marker); }

void city_life_tracker::register_entity(entity_handle h) {
  if (resolve(h) != nullptr) members.push_back(h);
}

// ---- entity_tracker_table ----

namespace {

bool held_here(const recursive_lock& l) {
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&l.owner);
  return __atomic_load_n(&words[0], __ATOMIC_RELAXED) == recursive_lock_thread_id() &&
         __atomic_load_n(&words[1], __ATOMIC_RELAXED) == 0;
}

}  // namespace

entity_tracker_table::guard::guard(entity_tracker_table& t) : table(t) {
  // The rank check: the tracker lock ranks above the UI lock.
  if (!held_here(t.lock) && held_here(UIFrontEnd::widget_list_lock())) {
    ++lock_order_faults;
    debug_printf("entity_tracker_table: the tracker lock was entered while holding the UI lock\n");
  }
  recursive_lock_enter(&t.lock);
}

entity_tracker_table::guard::~guard() { recursive_lock_release(&table.lock); }

entity_tracker_table::entity_tracker_table() { reset_slots(); }

entity_tracker_table::~entity_tracker_table() {
  for (int32_t i = 0; i < capacity; ++i)
    if ((slots[i].handle & in_use_bit) != 0) remove_tracker(slots[i].handle);
  for (auto& [id, t] : city_life_map) delete t;
  city_life_map.clear();
  entity_map.clear();
}

void entity_tracker_table::reset_slots() {
  guard held(*this);
  count_ = 0;
  free_count = 0;
  for (int32_t i = 0; i < capacity; ++i) slots[i] = {static_cast<uint32_t>(i), nullptr};
  for (int32_t i = 0; i < capacity && free_count < 8; ++i)
    if ((slots[i].handle & in_use_bit) == 0) free_cache[free_count++] = i;
}

uint32_t entity_tracker_table::create_tracker(entity_handle entity, bool* created) {
  guard held(*this);
  if (created != nullptr) *created = true;
  if (auto it = entity_map.find(entity); it != entity_map.end()) remove_tracker(it->second);
  if (count_ >= capacity) {
    if (created != nullptr) *created = false;
    return 0;
  }
  if (free_count == 0)
    for (int32_t i = 0; i < capacity && free_count < 8; ++i)
      if ((slots[i].handle & in_use_bit) == 0) free_cache[free_count++] = i;
  const int32_t index = free_cache[--free_count];
  slot& s = slots[index];
  s.handle = (s.handle | in_use_bit) + generation_step;
  s.tracker = new entity_tracker(this, entity);
  ++count_;
  entity_map[entity] = s.handle;
  return s.handle;
}

entity_tracker* entity_tracker_table::lookup(uint32_t handle) {
  if (handle == 0) return nullptr;
  guard held(*this);
  const uint32_t index = handle & mask;
  if (index >= static_cast<uint32_t>(capacity)) return nullptr;
  const slot& s = slots[index];
  return s.handle == handle && (s.handle & in_use_bit) != 0 ? s.tracker : nullptr;
}

uint32_t entity_tracker_table::find_by_entity(entity_handle entity) const {
  guard held(const_cast<entity_tracker_table&>(*this));
  auto it = entity_map.find(entity);
  return it != entity_map.end() ? it->second : 0;
}

void entity_tracker_table::remove_tracker(uint32_t handle) {
  guard held(*this);
  entity_tracker* t = lookup(handle);
  if (t == nullptr) return;
  const int32_t index = static_cast<int32_t>(handle & mask);
  slots[index].handle &= ~in_use_bit;
  slots[index].tracker = nullptr;
  if (free_count < 8) free_cache[free_count++] = index;
  --count_;
  if (auto it = entity_map.find(t->entity); it != entity_map.end() && it->second == handle) entity_map.erase(it);
  if (hero_tracker == handle) hero_tracker = no_tracker;
  delete t;
}

void entity_tracker_table::set_hero_tracker(entity_handle hero) {
  if (hero_tracker != no_tracker) remove_tracker(hero_tracker);
  hero_tracker = no_tracker;
  bool made = false;
  const uint32_t h = create_tracker(hero, &made);
  if (!made) return;
  hero_tracker = h;
  entity_tracker* t = lookup(h);
  t->set_poi_icon(11);
  t->marker->shown_on_mini_map = 1;
  t->set_poi_active(false);
}

void entity_tracker_table::update(float dt, const vector3d& camera_position) {
  for_each([dt](uint32_t, entity_tracker& t) { t.update(dt); });
  for (auto& [id, t] : city_life_map) {
    if (t->marker == nullptr) continue;
    set_city_life_nearby(t, vector3d_length_squared(vector3d_sub(t->marker->position, camera_position)) <= 1600.0f);
  }
}

void entity_tracker_table::update(float dt) {
  const matrix4x4& cam = g_world_view.camera;
  update(dt, vector3d(cam.m[3][0], cam.m[3][1], cam.m[3][2]));
}

void entity_tracker_table::set_city_life_nearby(city_life_tracker* t, bool nearby) {
  t->nearby = nearby ? 1 : 0;
  if (t->marker != nullptr) t->marker->enabled = nearby ? 0 : 1;
  for (entity_handle m : t->members)
    if (entity_tracker* member = lookup(find_by_entity(m)); member != nullptr && member->marker != nullptr)
      member->marker->enabled = nearby ? 1 : 0;
}

uint32_t entity_tracker_table::create_city_life_tracker(int32_t icon, int32_t image) {
  const uint32_t id = next_city_life_id++;
  city_life_map[id] = new city_life_tracker(icon, image);
  return id;
}

city_life_tracker* entity_tracker_table::find_city_life_tracker(uint32_t id) {
  auto it = city_life_map.find(id);
  return it != city_life_map.end() ? it->second : nullptr;
}

void entity_tracker_table::remove_city_life_tracker(uint32_t id) {
  auto it = city_life_map.find(id);
  if (it == city_life_map.end()) return;
  delete it->second;
  city_life_map.erase(it);
}
