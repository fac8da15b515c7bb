/*
 * Marks entities for the player with a radar marker, a point of interest on the screen, a ring
 * and, on request, a fog column, and keeps them in step with the entity each frame. The table owns
 * the trackers, finds them by entity and hands out pool handles; its update colours the markers,
 * steps each tracker, then steps the city life trackers, which show one marker at the centre of a
 * group. Last it chooses between group and member markers by the hero's distance and sets the
 * radar's zoom. Entities are held by handle and resolved at each use, so code here must expect
 * null.
 */
#include "ui/trackers/entity_tracker.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/teams/ai_team_relations.h"
#include "entity/actor/actor.h"
#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/frame/simple_rotators.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/distance_clip_range.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/game_state.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/player/player_interface.h"
#include "hero/cameras/targets/combat_target_list.h"
#include "hero/cameras/targets/combat_target_record.h"
#include "render/city/view/world_view.h"
#include "core/debug/debug.h"
#include "ui/front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/hud/hud_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/radar/poi_widget.h"
#include "ui/widgets/widget.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "ui/trackers/fog_marker.h"

namespace {

constexpr int32_t radar_image = 31;

entity_base* resolve(entity_handle h) { return static_cast<entity_base*>(entity_from_handle(h)); }

// The radar is told first because RemoveMarker needs a pointer that is still alive. The caller's
// pointer is cleared, so calling this again does nothing.
void drop_marker(radar_marker*& m) {
  if (m == nullptr) return;
  IGO3DRadarWidget::instance().RemoveMarker(m);
  delete m;
  m = nullptr;
}

template <class T>
void destroy(T*& p) {
  // Deleting null does nothing, so an optional part needs no test before this call.
  delete p;
  p = nullptr;
}

// NaN clamps to the low end, as a comparison that fails keeps the minimum.
float clamp_to(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// A unit colour channel as a byte: clamped to 0..1, scaled, truncated.
uint8_t unit_byte(float v) { return static_cast<uint8_t>(clamp_to(v, 0.0f, 1.0f) * 255.0f); }

// Blue goes to the lowest byte and alpha to the highest: opaque red {255, 0, 0, 255} becomes
// 0xFFFF0000.
uint32_t packed(const color32& c) {
  return static_cast<uint32_t>(c.b) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.r) << 16 |
         static_cast<uint32_t>(c.a) << 24;
}

// An entity made by the UI in the game world: hidden until its owner shows
// it. Null without a world or a template of that name.
entity_base* make_world_entity(const char* name, uint32_t creation_flags) {
  world_entity_list* list = g_game_state.world_entities;
  entity_base* e = list != nullptr ? world_create_entity_by_name(list, compute_string_hash(name), creation_flags) : nullptr;
  return e;
}


// For calls that only the full entity type has, such as the render colour and scale. A handle that
// resolves to another kind of entity_base gives null, just like one that resolves to nothing.
entity* full_entity(entity_handle h) {
  entity_base* e = resolve(h);
  return e != nullptr && e->is_entity() ? static_cast<entity*>(e) : nullptr;
}

// The hero's player interface reports state 2 (crawling): the modes that
// depend on it fall back to 0.
bool hero_crawling() {
  entity_base* hero = game_hero();
  // Without a hero or a player interface the answer is "not crawling", so the modes keep their
  // normal value.
  if (hero == nullptr || !interface_table_has(hero, interface_type_player)) return false;
  auto* pi = static_cast<player_interface*>(entity_get_interface(hero, interface_type_player));
  return pi != nullptr && pi->is_crawling();
}

// The pulse of 0..0.2 s that the screen elements and the stealth widget
// run: up while rising, turning at both ends.
void move_pulse(float& timer, uint8_t& rising, float dt) {
  // What goes past an end is dropped, not carried into the next direction. Rising at 0.19 with dt
  // 0.03 gives 0.22, which becomes 0.2 and turns; the next step of 0.03 gives 0.17.
  constexpr float half = 0.2f;
  timer += rising != 0 ? dt : -dt;
  if (timer > half) {
    timer = half;
    rising = 0;
  } else if (timer < 0.0f) {
    timer = 0.0f;
    rising = 1;
  }
}

}  // namespace

// An icon without a case of its own, a negative one included, gets opaque white.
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
  // The scale the widget has after Init is the full size that the blink in update works from, so
  // it must be read before anything else scales the widget.
  base_scale = icon_widget->GetScale();
  icon_widget->life_bar_shown = 0;
}

tracker_poi::~tracker_poi() {
  // The point owns its widgets, and those that were never made are null here.
  destroy(extra_widget);
  destroy(icon_widget);
  destroy(life_bar_widget);
}

void tracker_poi::set_active(bool on) {
  // Only a real change reaches the widgets. The life bar widget is not switched here:
  // entity_tracker::set_life_bar does that.
  if ((active != 0) == on) return;
  active = on ? 1 : 0;
  if (extra_widget != nullptr) extra_widget->SetVisible(on);
  if (icon_widget != nullptr) icon_widget->SetVisible(on);
}

void tracker_poi::update(float dt) {
  // The last-active flag is the late step's to set: it runs before this
  // update, and the drawing after it reads what the late step decided.
  if (icon_widget == nullptr || active == 0) return;
  icon_widget->Update(dt);
  if (extra_widget != nullptr) extra_widget->Update(dt);
  if (life_bar_widget != nullptr) life_bar_widget->Update(dt);
  float alpha = resting_alpha;
  // The blink replaces the resting alpha. With t running from 0 to 1, the scale goes from 0.8 to
  // 1.0 of the base and alpha from 0.7 to 1.0; at a timer of 0.1 they are 0.9 of the base and
  // 0.85. The timer stands still while the point is inactive, as update returns earlier.
  if (blinking != 0) {
    move_pulse(blink_timer, blink_rising, dt);
    const float t = blink_timer / 0.2f;
    blink_scale = 0.8f * base_scale + 0.2f * base_scale * t;
    alpha = 0.7f + 0.3f * t;
    icon_widget->SetScale(blink_scale);
  }
  icon_widget->SetAlpha(alpha);
  if (life_bar_widget != nullptr) life_bar_widget->SetAlpha(alpha);
}

// A result of -1 means that no life bar is shown, even if a value is stored;
// entity_tracker::get_current_life returns the stored value regardless of the bar.
float tracker_poi::get_life_value() const {
  if (icon_widget != nullptr && icon_widget->life_bar_shown != 0) return static_cast<float>(icon_widget->life_value);
  return -1.0f;
}

void tracker_poi::set_life_values(float v, float maximum) {
  if (icon_widget == nullptr) return;
  // Scripts set these: a value past the integers gives the nearest end.
  icon_widget->life_value = saturating_trunc(v);
  // A negative maximum means "keep the one in place"; set_poi_icon relies on this when it carries
  // only the value over.
  if (maximum >= 0.0f) icon_widget->life_maximum = saturating_trunc(maximum);
}

void tracker_poi::set_mode(bool on, bool flag_on) {
  // Mode 2 needs both arguments. With flag_on alone the mode is 1, or 0 while the hero crawls;
  // without flag_on it is 0 whatever the first argument says.
  if (on && flag_on) {
    factor_a = 0.8f;
    mode = 2;
  } else {
    factor_a = 1.0f;
    mode = !flag_on || hero_crawling() ? 0 : 1;
  }
  if (icon_widget != nullptr) icon_widget->SetAlpha(flag_on ? 0.5f : 1.0f);
}

// ---- IGO3DWPTWidget ----

IGO3DWPTWidget::IGO3DWPTWidget() {
  // Only the handle is kept, so the ring entity may vanish without leaving a dead pointer. Without
  // a world no ring is made, and the methods below find null and skip it.
  if (entity_base* e = make_world_entity("target_ring", 0)) {
    e->set_visible(false, false);
    ring_entity = e->handle;
  }
}

IGO3DWPTWidget::~IGO3DWPTWidget() { release_held_entity(&ring_entity); }

entity_base* IGO3DWPTWidget::ring() const { return resolve(ring_entity); }

void IGO3DWPTWidget::SetRingColor(float r, float g, float b) {
  if (entity* e = full_entity(ring_entity)) e->set_render_color(packed({unit_byte(r), unit_byte(g), unit_byte(b), 255}));
}

// Switching on restarts the fade from 0 even when the ring already shows, and makes the entity
// visible at once, since a hidden one could not fade in. Switching off hides nothing by itself: it
// starts the fade out, and update hides the ring when that has run its length.
void IGO3DWPTWidget::set_active(bool on) {
  active = on ? 1 : 0;
  if (on) {
    shown = 1;
    fading_in = 1;
    fading_out = 0;
    fade_time = 0.0f;
    if (entity_base* e = ring()) e->set_visible(true, false);
  } else if (shown != 0 && fading_in == 0 && fading_out == 0 && ring() != nullptr) {
    fade_time = 0.0f;
    fading_out = 1;
    fading_in = 0;
  }
}

void IGO3DWPTWidget::update(float dt) {
  if (fading_in == 0 && fading_out == 0) return;
  fade_time += dt;
  if (fade_time < fade_length) return;
  if (fading_out != 0) {
    shown = 0;
    if (entity_base* e = ring()) e->set_visible(false, false);
  }
  fading_in = fading_out = 0;
  // Drops what the last step ran over, so fade_time rests at the end of its range.
  fade_time = fade_length;
}

// ---- fog_holder ----

fog_holder::fog_holder(entity_handle tracked_) : tracked(tracked_) {
  // When the column cannot be made, the holder still exists, and update finds no column and
  // returns.
  entity_base* e = make_world_entity("FX_CYL_POI", 1);
  if (e == nullptr) return;
  fog_entity = e->handle;
  // Bit 23 of the column's flags, as the game sets it on every fog column
  // (what reads it is not known yet).
  e->flags |= 0x800000u;
  // Placed at once, so that the column does not stand elsewhere until the first update.
  if (entity_base* t = resolve(tracked)) {
    vector3d at;
    t->get_abs_position(at);
    e->set_rel_position(at);
  }
  simple_rotators_set(fog_entity, vector3d(0.0f, 1.0f, 0.0f), 0.08f);
}

fog_holder::~fog_holder() { release_held_entity(&fog_entity); }

void fog_holder::update() {
  // The visible flag is the owner's wish, set through set_fog_active. While it is off, nothing
  // below may touch the column, or the column would be shown again.
  if (fog_entity == 0 || tracked == 0 || visible == 0) return;
  entity_base* column = resolve(fog_entity);
  if (column == nullptr) return;
  entity* t = full_entity(tracked);
  // The column hides along with its entity but the wish stays set, so it comes back as soon as the
  // entity can be seen again.
  if (t == nullptr || !t->is_visible_now()) {
    column->set_visible(false, false);
    return;
  }
  column->set_visible(true, false);
  vector3d eye{0.0f, 0.0f, 0.0f};
  if (entity_base* hero = game_hero()) hero->get_abs_position(eye);
  eye.y += 1.3f;
  vector3d at;
  t->get_abs_position(at);
  const vector3d forward = vector3d_sub(at, eye);
  // Builds an up vector at right angles to the line of sight. For forward (0, 0, 10), side is
  // (-10, 0, 0) and up is (0, 100, 0). Neither is normalised here, and swapping the operands of
  // either product would turn up upside down.
  const vector3d side = vector3d_cross(forward, vector3d(0.0f, 1.0f, 0.0f));
  const vector3d up = vector3d_cross(side, forward);
  matrix4x4 po;
  po.set_from_facing_up(forward, up, eye);
  column->set_rel_po(po);
  entity_mark_moved(fog_entity);
}

// ---- stealth_widget_pair ----

stealth_widget_pair::stealth_widget_pair(IGO3DWidget* first_, IGO3DWidget* second_) : first(first_), second(second_) {}

// The pair owns both widgets from its constructor on, so a caller must not delete them.
stealth_widget_pair::~stealth_widget_pair() {
  destroy(first);
  destroy(second);
}

void stealth_widget_pair::set_active(bool on) {
  // Stands before the early return, so that a pair which is already off records the call too.
  if (!on && first != nullptr) first_told_off = 1;
  if ((active != 0) == on) return;
  if (on) {
    active = 1;
    if (second != nullptr) second->SetVisible(true);
    if (first != nullptr) first->SetVisible(true);
    appear_timer = 0.0f;
    // Switching off leaves active set: update counts the timer down, hides the widgets and only
    // then clears active. The condition below lets a shrink begin at rest (timer below 0) or
    // during growth, and keeps one already running from starting over.
    appear_direction = 1;
  } else if (appear_timer < 0.0f || appear_direction != 0) {
    appear_timer = appear_length;
    appear_direction = 0;
  }
}

void stealth_widget_pair::update(float dt) {
  if (active == 0) return;
  if (second != nullptr) second->Update(dt);
  if (first != nullptr) first->Update(dt);
  // A timer below 0 means that no change of size is running. During growth the scale goes from
  // half the base at 0 to 0.75 of it at half of appear_length; a shrink takes the same way back.
  if (appear_timer >= 0.0f) {
    appear_timer += appear_direction != 0 ? dt : -dt;
    if (appear_direction != 0 && appear_timer >= appear_length) {
      appear_timer = -1.0f;
    } else if (appear_direction == 0 && appear_timer < 0.0f) {
      appear_timer = -1.0f;
      active = 0;
      if (first != nullptr) first->SetVisible(false);
      if (second != nullptr) second->SetVisible(false);
    } else {
      current_scale = 0.5f * base_scale + 0.5f * base_scale * (appear_timer / appear_length);
    }
  }
  // Runs after the appearance step, so when both are running the pulse decides the scale, between
  // 0.8 and 1.0 of the base.
  if (pulsing != 0) {
    move_pulse(pulse_timer, pulse_direction, dt);
    current_scale = 0.8f * base_scale + 0.2f * base_scale * (pulse_timer / 0.2f);
  }
}

// The modes are chosen as in tracker_poi::set_mode: 2 needs both arguments, 1 only the flag and a
// hero who is not crawling. The highlight of the first widget follows the flag alone.
void stealth_widget_pair::set_mode(bool on, bool flag) {
  if (on && flag) {
    scale = 0.8f;
    mode = 2;
    first_highlighted = 1;
    return;
  }
  scale = 1.0f;
  mode = !flag || hero_crawling() ? 0 : 1;
  first_highlighted = flag ? 1 : 0;
}

void stealth_widget_pair::set_position(float x, float y) {
  if (second != nullptr) second->SetPosition2D(x, y);
  if (first != nullptr) first->SetPosition(x, y, 0.0f);
}

void stealth_widget_pair::set_facing(bool behind_plane_, bool behind_) {
  behind_plane = behind_plane_ ? 1 : 0;
  behind = behind_ ? 1 : 0;
}

void stealth_widget_pair::draw() {
  // Nothing is drawn over the open zoom map. In mode 0 only the first widget appears; in modes 1
  // and 2 the second is drawn after it.
  if (active == 0 || ui_zoom_map_is_open()) return;
  if (first != nullptr && first->IsVisible()) first->Draw();
  if ((mode == 1 || mode == 2) && second != nullptr && second->IsVisible()) second->Draw();
}

// ---- entity_tracker ----

entity_tracker::entity_tracker(entity_tracker_table* table_, entity_handle entity_) : entity(entity_), table(table_) {
  // The entity may already be gone; the tracker is then built like one for something that is not
  // an AI actor. The marker's icon matters later: the table's update colours icon 2 from the UI
  // root and icon 10 by a car's occupants.
  entity_base* e = resolve(entity);
  const bool ai_actor = e != nullptr && e->is_actor() && static_cast<actor*>(e)->get_ai_core() != nullptr;
  marker = new radar_marker(ai_actor ? 2 : 10, radar_image);
  poi = new tracker_poi(2);
  poi->blinking = 1;
  wpt = new IGO3DWPTWidget();
  // Uses wpt without testing it, so the ring widget must exist by now.
  set_wpt_widget_render_scale(7.0f);
}

entity_tracker::~entity_tracker() {
  // The table keeps a copy of the flag, which would stay set after its tracker is gone.
  if (urgent != 0) {
    if (table != nullptr) table->urgent = 0;
    urgent = 0;
  }
  // Kind 4 is what enable_zlock creates. A record of another kind for the same entity is not the
  // tracker's own and is left alone.
  if (combat_target_record* r = combat_target_list_find(entity); r != nullptr && r->kind == 4) r->disabled_time = -1.0f;
  drop_marker(marker);
  destroy(poi);
  destroy(stealth_widget);
  release_fog();
  destroy(wpt);
  // The entity's target icon goes with its tracker.
  if (entity != 0)
    if (UIFrontEnd* root = fe_ui_root()) root->RemoveTargetIcon(entity);
}

void entity_tracker::release_fog() { destroy(fog); }

// Swaps the point and the marker when their icon changes. The new point takes over the mode and,
// in mode 2, the life value; its other state starts from the defaults. Icon 11 changes only the
// marker: a point already there stays as it is, and none is made.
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
    // The -1 leaves the new widget's own maximum in place.
    if (kept_mode == 2) poi->set_life_values(kept_life, -1.0f);
  }
  if (marker == nullptr) marker = new radar_marker(icon, radar_image);
  if (icon == 3) set_fog_obj(0.0f);
  if (icon == 17 || icon == 2) {
    // Icons 17 and 2 go without a ring. Clearing the sticky flag also ends a ring that was set to
    // stay.
    wpt->set_active(false);
    wpt_active = wpt_sticky = 0;
  }
}

void entity_tracker::set_poi_active(bool on) {
  if (poi != nullptr) {
    poi->set_active(on);
    // The point and the stealth pair take turns on screen. Each side switches the other off
    // through the part's own set_active, so the two methods do not call each other endlessly.
    if (on && stealth_widget != nullptr) stealth_widget->set_active(false);
  }
  if (marker != nullptr) {
    // The pulse restarts only on a real change, while the count of large pulses is set again by
    // each call, even one that repeats the current state.
    if ((marker->pulsing != 0) != on) {
      marker->pulsing = on ? 1 : 0;
      marker->pulse_timer = 0.0f;
    }
    marker->pulse_count = 2;
  }
  // Without a point the icon counts as 11, which is not ringless, so the ring and the lock record
  // still follow the call.
  const int32_t icon = poi != nullptr ? poi->icon : 11;
  const bool ringless = icon == 17 || icon == 2;
  if (!ringless) enable_zlock(on ? 0.0f : -1.0f);
  // A ring made sticky through set_wpt_widget_active keeps its state when the point is switched.
  if (wpt_sticky == 0 && !ringless) set_wpt_widget_active(on, false);
  if (fog != nullptr) set_fog_active(on);
}

// A column already there is replaced, and its colour, clip distance and senses flag go with it, so
// those have to be set after this call.
void entity_tracker::set_fog_obj(float) {
  release_fog();
  fog = new fog_holder(entity);
}

void entity_tracker::set_fog_render_color(float r, float g, float b) {
  if (fog == nullptr) return;
  fog->colour = {unit_byte(r), unit_byte(g), unit_byte(b), 255};
  // Written ::entity because the member named entity hides the type inside this class.
  if (::entity* e = full_entity(fog->fog_entity)) e->set_render_color(packed(fog->colour));
}

void entity_tracker::set_fog_active(bool on) {
  if (fog == nullptr) return;
  // The flag has to change together with the entity: fog_holder::update shows the column again
  // whenever the flag is set and the tracked entity is visible.
  fog->visible = on ? 1 : 0;
  if (entity_base* e = resolve(fog->fog_entity); e != nullptr) e->set_visible(on, false);
}

void entity_tracker::set_fog_requires_senses(bool on) {
  if (fog != nullptr) fog->requires_senses = on ? 1 : 0;
}

void entity_tracker::set_fog_distance_clip(float distance) {
  if (fog == nullptr) return;
  fog->distance_clip = distance;
  if (entity_base* e = resolve(fog->fog_entity)) entity_set_distance_clip_for(e, distance, 0xCBADF00Du);
}

void entity_tracker::set_stealth_widget_color(float r, float g, float b) {
  if (stealth_widget == nullptr) return;
  // The channels come in as 0..255 here, unlike the 0..1 of the ring and fog colours. An input of
  // 300 is stored as 255 and handed on as 1.0; 127.9 is cut to 127 and handed on as about 0.498.
  auto c = [](float v) { return static_cast<uint8_t>(clamp_to(v, 0.0f, 255.0f)); };
  color32& colour = stealth_widget->colour;
  colour = {c(r), c(g), c(b), 255};
  if (stealth_widget->first != nullptr)
    stealth_widget->first->SetColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f);
}

void entity_tracker::set_stealth_widget_active(bool on) {
  if (stealth_widget == nullptr) return;
  stealth_widget->set_active(on);
  if (on && poi != nullptr) poi->set_active(false);
}

void entity_tracker::set_stealth_timer_values(float a, float b) {
  if (stealth_widget == nullptr || stealth_widget->first == nullptr) return;
  stealth_widget->timer_values[0] = a;
  stealth_widget->timer_values[1] = b;
}

// A value of 0 or more makes the lock record when there is none; a negative value, or a NaN, only
// marks an existing one with -1 and creates nothing. Either way a record of another kind is left
// untouched.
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

bool entity_tracker::is_mini_map_active() const { return marker != nullptr && marker->shown_on_mini_map != 0; }

void entity_tracker::set_wpt_widget_active(bool on, bool sticky) {
  wpt_active = on ? 1 : 0;
  wpt_sticky = sticky ? 1 : 0;
  wpt->set_active(on);
}

void entity_tracker::set_wpt_widget_render_scale(float s) {
  if (::entity* e = full_entity(wpt->ring_entity)) e->set_render_scale(vector3d(s, s, s));
  // Kept even when there is no ring entity to scale.
  wpt->render_scale = s;
}

void entity_tracker::set_dot_visible(bool on) {
  if (poi != nullptr) poi->dot_visible = on ? 1 : 0;
}

void entity_tracker::set_inner_ring_radius(float r) { inner_ring_radius = std::max(0.0f, r); }

// The outer radius cannot fall below the inner one: with an inner radius of 5, asking for 3 gives
// 5. The comparison is made at this call, so the inner radius should be set first.
void entity_tracker::set_outer_ring_radius(float r) { outer_ring_radius = std::max(inner_ring_radius, std::max(0.0f, r)); }

void entity_tracker::set_urgent(bool on) {
  if ((urgent != 0) == on) return;
  urgent = on ? 1 : 0;
  if (table != nullptr) table->urgent = urgent;
}

void entity_tracker::set_display_distance(float d) {
  // A NaN from a script counts as 0.
  if (!(d > 0.0f)) d = 0.0f;
  display_distance = d > max_display_distance ? max_display_distance : d;
}

void entity_tracker::add_quest_event(const mString& name) {
  // A copy is turned to upper case, so the caller's string stays as it was.
  mString upper(name);
  quest_events.push_back(upper.to_upper());
}

void entity_tracker::set_life_bar(bool on) {
  if (poi == nullptr || poi->icon_widget == nullptr) return;
  // This flag also decides whether tracker_poi::get_life_value reports the value or -1.
  poi->icon_widget->life_bar_shown = on ? 1 : 0;
  if (poi->life_bar_widget != nullptr) poi->life_bar_widget->SetVisible(on);
}

void entity_tracker::set_life_bar_values(float v, float maximum) {
  if (poi != nullptr) poi->set_life_values(v, maximum);
}

// Returns the stored life even while its bar is hidden; -1 only when there is no icon widget to
// ask.
float entity_tracker::get_current_life() const {
  if (poi != nullptr && poi->icon_widget != nullptr) return static_cast<float>(poi->icon_widget->life_value);
  return -1.0f;
}

void entity_tracker::update(float dt) {
  entity_base* e = resolve(entity);
  // A tracker outlives its entity: its point is switched off, but the record stays in the table
  // until someone destroys it.
  if (e == nullptr) {
    if (poi != nullptr) set_poi_active(false);
    return;
  }
  if (poi != nullptr) poi->update(dt);
  vector3d where;
  e->get_abs_position(where);
  if (marker != nullptr) {
    marker->position = where;
    // Must come before the icon is scaled below, which reads the pulse that this step has just
    // moved.
    marker->Update(dt);
    if (poi != nullptr && poi->icon_widget != nullptr) {
      // The icon swells with the marker's pulse, eight times as much while
      // the marker still counts its large pulses.
      const float t = std::min(marker->pulse_value / 10.0f, 0.5f);
      // At a pulse value of 0 the factor is 1.55; from 5 upward t stays at 0.5, the cosine is
      // about 0 and the icon's pulse_alpha is about 0.7. Without that cap the cosine would turn
      // negative and so would the scale.
      float k = std::cos(t * 3.1415f) * 1.55f;
      if (marker->pulse_count > 0) k *= 8.0f;
      poi->icon_widget->pulse_scale = k;
      poi->icon_widget->pulse_alpha = (1.0f - k) * 0.7f;
    }
  }
  // The fog column follows its entity and fades by the camera's distance;
  // its turn toward the hero's eye (fog_holder::update) is its own step.
  if (fog != nullptr) {
    // The fourth row of the camera matrix holds its position.
    const matrix4x4& cam = g_world_view.camera;
    fog_column_update(*this, vector3d(cam.m[3][0], cam.m[3][1], cam.m[3][2]));
  }
  if (stealth_widget != nullptr) {
    const stealth_widget_pair& s = *stealth_widget;
    if (s.appear_direction != 0 || (s.active != 0 && (s.pulse_direction != 0 || s.pulsing != 0))) stealth_widget->update(dt);
  }
  wpt->update(dt);
  // An entity not placed yet stands at the origin.
  if (vector3d_length_squared(where) < 1.0f && poi != nullptr) set_poi_active(false);
}

// ---- city_life_tracker ----

city_life_tracker::city_life_tracker(int32_t icon_, int32_t image) : icon(icon_) {
  marker = new radar_marker(icon, image);
  // The radar's point answers the event's quest events (the mission log
  // rings the zoom-map points of the selected quest's).
  marker->names = &quest_events;
}

// The marker points at quest_events, so it has to go while that list still exists; members are
// destroyed only after this body.
city_life_tracker::~city_life_tracker() { drop_marker(marker); }

void city_life_tracker::register_entity(entity_handle h) {
  // A handle that resolves to nothing is refused. One registered twice is stored twice and then
  // weighs double in the centre.
  if (resolve(h) != nullptr) members.push_back(h);
}

void city_life_tracker::add_quest_event(const mString& name) {
  mString upper(name);
  quest_events.push_back(upper.to_upper());
  // The quests are not searched here: the next update does that once and clears the flag, however
  // many events were added in between.
  quest_check_pending = 1;
}

// Averages the members that still exist and whose tracker has a marker shown on the mini map. With
// members at x = 0 and 10 and a third hidden one at 50, the centre is at x = 5. When nobody
// counts, the result is the origin, so the caller has to look at the count to tell that from a
// real place.
vector3d city_life_tracker::get_center(int32_t* counted) const {
  vector3d sum{0.0f, 0.0f, 0.0f};
  int32_t n = 0;
  for (entity_handle m : members) {
    entity_base* e = resolve(m);
    if (e == nullptr || table == nullptr) continue;
    const entity_tracker* t = table->lookup(table->find_by_entity(m));
    if (t == nullptr || t->marker == nullptr || t->marker->shown_on_mini_map == 0) continue;
    vector3d at;
    e->get_abs_position(at);
    sum = vector3d_add(sum, at);
    ++n;
  }
  if (counted != nullptr) *counted = n;
  if (n == 0) return vector3d(0.0f, 0.0f, 0.0f);
  return vector3d(sum.x / n, sum.y / n, sum.z / n);
}

bool city_life_tracker::a_quest_waits() const {
  if (g_quest_manager == nullptr) return false;
  for (const quest_manager::quest_record& q : g_quest_manager->quests) {
    if (q.progress != quest_manager::quest_active || q.desc == nullptr) continue;
    switch (q.desc->kind) {
      // This continue belongs to the loop over the quests, not to the switch: a quest of these
      // kinds is passed over without looking at its objectives.
      case 3: case 4: case 6: case 7: case 8: case 9: continue;
      default: break;
    }
    // The quest waits on an event when one of its objectives names it.
    for (const mString& name : quest_events)
      if (quest_manager::objective_named(q.desc, name.c_str())) return true;
  }
  return false;
}

void city_life_tracker::update(float dt) {
  int32_t counted = 0;
  const vector3d centre = get_center(&counted);
  if (marker != nullptr) {
    marker->position = centre;
    marker->has_position = counted > 0 ? 1 : 0;
  }
  if (quest_check_pending != 0) {
    active = a_quest_waits() ? 1 : 0;
    quest_check_pending = 0;
  }
  if (marker == nullptr) return;
  // The timer restarts only when the state changes; doing it in each update would hold it at its
  // start.
  if (marker->active != active) {
    marker->active = active;
    marker->timer = 0.0f;
  }
  // An inactive marker still gets its position above, but its animation stands still.
  if (active != 0) marker->Update(dt);
}

// ---- entity_tracker_table ----

entity_tracker_table::entity_tracker_table() = default;

entity_tracker_table::~entity_tracker_table() {
  clear();
  for (auto& [id, t] : city_life_map) delete t;
  city_life_map.clear();
}

// An entity has at most one tracker. Asking again destroys the old one first, so handles to it
// must not be used any longer. On failure the result is 0 and created is false.
uint32_t entity_tracker_table::create_tracker(entity_handle entity, bool* created) {
  guard held(*this);
  if (created != nullptr) *created = true;
  if (auto it = entity_map.find(entity); it != entity_map.end()) destroy(it->second);
  // Tested before the tracker is built, because its constructor makes widgets and a ring entity in
  // the world.
  if (pool.used_count >= pool.capacity) {
    if (created != nullptr) *created = false;
    return 0;
  }
  auto* t = new entity_tracker(this, entity);
  const uint32_t handle = pool.acquire(t);
  if (handle == 0) {
    // Without a handle the pool does not own the tracker, so it is deleted here.
    delete t;
    if (created != nullptr) *created = false;
    return 0;
  }
  entity_map[entity] = handle;
  return handle;
}

// Returns 0 for an entity without a tracker, unlike handle_at, which returns no_tracker.
uint32_t entity_tracker_table::find_by_entity(entity_handle entity) const {
  guard held(const_cast<entity_tracker_table&>(*this));
  auto it = entity_map.find(entity);
  return it != entity_map.end() ? it->second : 0;
}

uint32_t entity_tracker_table::handle_at(int32_t n) {
  uint32_t found = no_tracker;
  if (n < 0) return found;
  for_each([&](uint32_t h, entity_tracker&) {
    // The count drops with each tracker visited: for n = 2 it is 2, 1, then 0 at the third, which
    // is the match. After that it is negative and cannot match again.
    if (n-- == 0) found = h;
  });
  return found;
}

void entity_tracker_table::destroy(uint32_t handle) {
  guard held(*this);
  // The map is keyed by entity, so a handle has to be searched for by value. A handle that is not
  // found does nothing, which makes a second destroy harmless.
  auto it = std::find_if(entity_map.begin(), entity_map.end(), [handle](const auto& e) { return e.second == handle; });
  if (it == entity_map.end()) return;
  // The entry and the hero's handle go before the delete, so that code run by the tracker's
  // destructor no longer finds it in the table.
  entity_map.erase(it);
  if (hero_tracker == handle) hero_tracker = no_tracker;
  delete pool.release(handle);
}

void entity_tracker_table::clear() {
  guard held(*this);
  // Released first, deleted after: a tracker's destructor may look the
  // table up again.
  std::vector<entity_tracker*> gone;
  for (const auto& [entity, handle] : entity_map) gone.push_back(pool.release(handle));
  entity_map.clear();
  hero_tracker = no_tracker;
  for (entity_tracker* t : gone) delete t;
}

void entity_tracker_table::set_hero_tracker(entity_handle hero) {
  if (hero_tracker != no_tracker) destroy(hero_tracker);
  hero_tracker = no_tracker;
  bool made = false;
  const uint32_t h = create_tracker(hero, &made);
  if (!made) return;
  hero_tracker = h;
  entity_tracker* t = lookup(h);
  // Icon 11 replaces the marker, so the mini map flag is set after this call or it would be lost
  // with the old marker. The point made by the constructor survives icon 11, which is why it is
  // switched off as the last step.
  t->set_poi_icon(11);
  t->marker->shown_on_mini_map = 1;
  t->set_poi_active(false);
}

namespace {

// The AI team of the entity's AI core; 0 without one.
uint32_t team_of(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return 0;
  const ai_core* core = static_cast<actor*>(e)->get_ai_core();
  return core != nullptr ? ai_core_get_team(core) : 0;
}

// A car's marker: orange-red with an occupant the hero's team hates, blue
// with none; untouched when the car is empty or the hero has no team.
void colour_car_marker(radar_marker& m, entity_base* car, uint32_t hero_team) {
  if (hero_team == no_team || !car->is_conglomerate() || !interface_table_has(car, interface_type_occupant)) return;
  const auto* seats = static_cast<const occupant_interface*>(entity_get_interface(car, interface_type_occupant));
  if (seats == nullptr || seats->occupant_count < 1) return;
  // The channels are cut, not rounded: the first colour is {204, 51, 0} and the second {25, 25,
  // 255}, as 0.1 * 255 = 25.5.
  const bool hated = seats->has_hated_occupant(static_cast<int32_t>(hero_team));
  m.colour = hated ? color32{unit_byte(0.8f), unit_byte(0.2f), unit_byte(0.0f), 255}
                   : color32{unit_byte(0.1f), unit_byte(0.1f), unit_byte(1.0f), 255};
}

}  // namespace

void entity_tracker_table::update(float dt, const vector3d& hero_position) {
  // Held for the whole frame: every slot read inside re-enters it, which
  // costs far less than entering it afresh for each.
  guard held(*this);
  // Worked out once, since it is the same for every car in the loop.
  const uint32_t hero_team = team_of(game_hero());
  UIFrontEnd* root = fe_ui_root();
  // Nothing called from this loop may destroy a tracker, since that would erase an entry of the
  // map being walked.
  for (const auto& [key, handle] : entity_map) {
    entity_tracker* t = lookup(handle);
    if (t == nullptr) continue;
    entity_base* e = resolve(t->entity);
    // The colour is set before the tracker's own update, so the marker takes this step with it. An
    // icon 2 marker for which the UI root has no colour keeps the one it had.
    if (e != nullptr && t->marker != nullptr) {
      radar_marker& m = *t->marker;
      if (m.icon == 2 && root != nullptr) {
        if (const vector4* c = root->GetEntityColour(t->entity))
          m.colour = {static_cast<int>(c->x * 255.0f), static_cast<int>(c->y * 255.0f),
                      static_cast<int>(c->z * 255.0f), static_cast<int>(c->w * 255.0f)};
      } else if (m.icon == 10) {
        colour_car_marker(m, e, hero_team);
      }
    }
    t->update(dt);
  }
  // These come after the trackers and before the distance test below, which reads the positions
  // they set.
  for (auto& [id, c] : city_life_map)
    if (c != nullptr) c->update(dt);
  // TODO(ui): the table's target object would advance here; what makes it
  // is not known, so there is none.

  bool near = false;
  // Compared with a squared length, so no square root is needed; a distance exactly at the limit
  // counts as near.
  const float limit = city_life_near * city_life_near;
  for (auto& [id, c] : city_life_map) {
    if (c == nullptr || c->marker == nullptr) continue;
    if (vector3d_length_squared(vector3d_sub(c->marker->position, hero_position)) <= limit) {
      // Near a group its members show one by one; farther away the single group marker takes their
      // place.
      set_city_life_detail(c, false, true);
      near = true;
    } else {
      set_city_life_detail(c, true, false);
    }
  }
  IGO3DRadarWidget& radar = IGO3DRadarWidget::instance();
  // One near group is enough to zoom in; the radar zooms out only when there is none.
  if (near)
    radar.StartZoomIn();
  else
    radar.StartZoomOut();
}

void entity_tracker_table::update(float dt) {
  vector3d at;
  if (entity_base* hero = game_hero()) {
    hero->get_abs_position(at);
  } else {
    // Without a hero the distances are measured from the camera.
    const matrix4x4& cam = g_world_view.camera;
    at = vector3d(cam.m[3][0], cam.m[3][1], cam.m[3][2]);
  }
  update(dt, at);
}

// Switches the enabled flag, not shown_on_mini_map, which get_center tests. Members hidden here
// because the hero is far away therefore still count toward the group's centre.
void entity_tracker_table::set_city_life_detail(city_life_tracker* t, bool marker_on, bool members_on) {
  if (t->marker != nullptr) t->marker->enabled = marker_on ? 1 : 0;
  for (entity_handle m : t->members)
    if (entity_tracker* member = lookup(find_by_entity(m)); member != nullptr && member->marker != nullptr)
      member->marker->enabled = members_on ? 1 : 0;
}

uint32_t entity_tracker_table::create_city_life_tracker(int32_t icon, int32_t image) {
  const uint32_t id = next_city_life_id++;
  auto* t = new city_life_tracker(icon, image);
  // The group reaches its members' trackers through this pointer; as long as it is null,
  // get_center counts nobody.
  t->table = this;
  city_life_map[id] = t;
  return id;
}

// The table keeps ownership: the pointer is dead once remove_city_life_tracker has run for that
// id.
city_life_tracker* entity_tracker_table::find_city_life_tracker(uint32_t id) {
  auto it = city_life_map.find(id);
  return it != city_life_map.end() ? it->second : nullptr;
}

void entity_tracker_table::remove_city_life_tracker(uint32_t id) {
  auto it = city_life_map.find(id);
  if (it == city_life_map.end()) return;
  // Only the group and its marker go. The members' own trackers stay, with their markers enabled
  // or not as they last were.
  delete it->second;
  city_life_map.erase(it);
}
