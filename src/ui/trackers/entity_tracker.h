#pragma once
// Entity trackers: what makes one world entity visible in the HUD. A tracker
// owns the entity's radar marker, its on-screen point-of-interest icon (the
// tracker POI, which can turn into a life bar), the target ring (the WPT
// widget), an optional fog object and stealth widget, and decides whether
// the camera may lock on to the entity. Scripts address trackers by 32-bit
// handles that carry a generation, so a handle kept after its tracker was
// removed finds nothing even when the slot holds a newer tracker.
//
// City-life trackers are the lighter sibling: a radar marker for a
// city-life event and the entities taking part in it. Both live in the
// entity_tracker_table, which the UI root owns.

#include <cstdint>
#include <map>
#include <vector>

#include "core/strings/mstring.h"
#include "core/math/matrix4x4.h"
#include "core/math/records/color32.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "ui/trackers/tracker_handle_pool.h"

struct radar_marker;
class IGO3DWidget;
class IGO3DPoiSimpleWidget;
class entity_base;
class entity_tracker_table;

// The POI colour of an icon (alpha 255); it differs from the radar
// marker's colours for icons 2, 10, 11 and unknown icons.
color32 tracker_poi_colour(int32_t icon);

// The on-screen icon and life bar of a tracker.
struct tracker_poi {
  explicit tracker_poi(int32_t icon);
  ~tracker_poi();
  tracker_poi(const tracker_poi&) = delete;
  tracker_poi& operator=(const tracker_poi&) = delete;

  // Icons 0 and 16 style 0; 1, 14 and 18 style 1; 17 style 2; the rest 3.
  static int32_t style_of_icon(int32_t icon);

  // A change of the flag shows or hides the first extra widget and the
  // icon widget; the same flag again changes nothing.
  void set_active(bool on);
  // Only while active: the widgets update and, blinking, the timer runs up
  // and down between 0 and 0.2 s, the scale from 80 % to 100 % of the base
  // scale and the alpha from 0.7 to 1.0; not blinking, the resting alpha.
  void update(float dt);
  // The icon widget's life value while it shows a life bar, else -1.
  float get_life_value() const;
  // The icon widget's value and, when not negative, its maximum.
  void set_life_values(float value, float maximum);
  // Both set: the small scale 0.8 and mode 2. Otherwise the full scale and
  // mode 0 without the flag, with it mode 1 unless the hero is crawling (then
  // 0). The icon widget is half transparent with the flag, opaque without.
  void set_mode(bool on, bool flag);

  int32_t icon;
  int32_t mode = 0;
  float value = 0.0f;
  float factor_a = 1.0f;
  float blink_scale = 1.0f;
  float blink_timer = 0.0f;
  float factor_b = 0.9f;
  uint8_t flag = 0;
  uint8_t active = 0;
  uint8_t blink_rising = 0;
  uint8_t blinking = 0;
  uint8_t dot_visible = 1;
  IGO3DWidget* extra_widget = nullptr;
  IGO3DWidget* life_bar_widget = nullptr;
  IGO3DPoiSimpleWidget* icon_widget = nullptr;
  float base_scale = 1.0f;
  float factor_c = 1.0f;
  float resting_alpha = 0.25f;
  uint8_t last_active = 0;
  char distance_text[32] = {};
};

// The target ring drawn around a tracked entity: the owner of a world
// entity made from "target_ring", hidden until the ring is switched on.
// Without a world to make it in, the handle stays 0 and only the flags move.
class IGO3DWPTWidget {
 public:
  static constexpr float fade_length = 0.5f;

  IGO3DWPTWidget();
  // The ring entity goes with the widget, when it still exists.
  virtual ~IGO3DWPTWidget();
  IGO3DWPTWidget(const IGO3DWPTWidget&) = delete;
  IGO3DWPTWidget& operator=(const IGO3DWPTWidget&) = delete;

  // Each channel clamped to 0..1 and scaled to a byte, alpha 255, as the
  // ring entity's render colour; nothing once the entity has gone.
  void SetRingColor(float r, float g, float b);
  // On: shown and fading in. Off: fading out from a shown ring whose entity
  // still exists and that is not already fading.
  void set_active(bool on);
  // The fade runs 0.5 s; a finished fade-out hides the ring entity.
  void update(float dt);
  void set_in_range(bool on) { in_range = on ? 1 : 0; }
  // The ring entity, while it exists.
  entity_base* ring() const;

  entity_handle ring_entity = 0;
  float render_scale = 1.0f;
  vector3d offset{0.0f, 0.0f, 0.0f};
  uint8_t active = 0;
  uint8_t shown = 0;
  float fade_time = 0.0f;
  uint8_t fading_in = 0;
  uint8_t fading_out = 0;
  uint8_t in_range = 0;
};

// The fog column of a tracked entity: a world entity made from "FX_CYL_POI"
// that spins about the vertical and, while active, is turned from the
// hero's eye toward the tracked entity whenever that entity is in view.
struct fog_holder {
  explicit fog_holder(entity_handle tracked);
  // The column entity goes through the world with the holder.
  ~fog_holder();
  fog_holder(const fog_holder&) = delete;
  fog_holder& operator=(const fog_holder&) = delete;

  // Shown and turned toward the tracked entity while active and that entity
  // is visible now, hidden otherwise; nothing without both entities.
  void update();

  entity_handle fog_entity = 0;
  entity_handle tracked = 0;
  uint8_t visible = 0;
  uint8_t requires_senses = 0;
  float distance_clip = 0.0f;  // the last distance asked for the column
  color32 colour{255, 255, 255, 255};
};

// The stealth widget of a tracker: two widgets that appear together over
// 0.15 s (growing from half to full scale), pulse while they are up, and
// shrink away over 0.15 s when switched off.
struct stealth_widget_pair {
  static constexpr float appear_length = 0.15f;

  // Owns both widgets; either may be null.
  stealth_widget_pair(IGO3DWidget* first, IGO3DWidget* second);
  ~stealth_widget_pair();
  stealth_widget_pair(const stealth_widget_pair&) = delete;
  stealth_widget_pair& operator=(const stealth_widget_pair&) = delete;

  // On (from off) shows both and starts the appearance; off starts the hide
  // unless one is already running.
  void set_active(bool on);
  // Only while active: the widgets update, the appearance or the hide runs
  // (a finished hide clears active and hides both) and the pulse moves.
  void update(float dt);
  // As the screen elements' modes; the first widget is highlighted in
  // modes 1 and 2 and whenever the flag is set.
  void set_mode(bool on, bool flag);
  void set_position(float x, float y);
  // Whether the point lies behind the plane of the camera's side axis and
  // the hero's up axis, and whether its projection fell behind the camera.
  void set_facing(bool behind_plane, bool behind);
  // The first widget always, the second only in modes 1 and 2; nothing
  // while inactive or while the zoom map is up.
  void draw();

  int32_t mode = 0;
  IGO3DWidget* first = nullptr;
  IGO3DWidget* second = nullptr;
  uint8_t appear_direction = 0;
  uint8_t active = 0;
  uint8_t pulse_direction = 0;
  uint8_t pulsing = 0;
  float scale = 1.0f;
  float current_scale = 1.0f;
  float pulse_timer = 0.0f;
  float appear_timer = -1.0f;
  float base_scale = 1.0f;
  // What the first widget is told, kept until its own class takes it.
  // TODO(ui): the class of the first widget (made with the stealth widget)
  // is not known; it would answer the turn-off note, the highlight and the
  // timer values itself.
  uint8_t first_told_off = 0;
  uint8_t first_highlighted = 0;
  float timer_values[2] = {0.0f, 0.0f};
  uint8_t behind_plane = 0;
  uint8_t behind = 0;
  color32 colour{255, 255, 255, 255};
};

// What the HUD's late step places the trackers against: the camera (its
// position, x axis, view and projection and field of view), the hero (his
// position and up axis) and the hero's combat target.
struct tracker_view {
  vector3d camera{0.0f, 0.0f, 0.0f};
  vector3d camera_x{1.0f, 0.0f, 0.0f};
  matrix4x4 view;
  matrix4x4 projection;
  float fov_degrees = 90.0f;
  vector3d hero{0.0f, 0.0f, 0.0f};
  vector3d hero_up{0.0f, 1.0f, 0.0f};
  entity_handle combat_target = 0;
  // False while the tests place without the occlusion query.
  bool occlusion = true;
};
// The view of this frame: the world view's camera and the world's hero.
tracker_view tracker_view_now();

// Icons of these types hide behind buildings and on the combat target.
bool tracker_icon_hides(int32_t icon);

class entity_tracker {
 public:
  entity_tracker(entity_tracker_table* table, entity_handle entity);
  virtual ~entity_tracker();
  entity_tracker(const entity_tracker&) = delete;
  entity_tracker& operator=(const entity_tracker&) = delete;

  // Rebuilds the POI (keeping its mode and, in mode 2, its life value) and
  // the radar marker whose icon changed. Icon 11 keeps the POI as it is;
  // icon 3 renews the fog object; icons 2 and 17 switch the ring off.
  void set_poi_icon(int32_t icon);
  // Activation pulses the radar marker, shows the icon, gives the lock-on
  // right and turns the ring and fog on; deactivation undoes them.
  void set_poi_active(bool on);
  // Destroys any fog object and builds a new one; the number is not used.
  void set_fog_obj(float unused);
  // Components in 0..1, clamped, scaled to 0..255 and truncated.
  void set_fog_render_color(float r, float g, float b);
  void set_fog_active(bool on);
  void set_fog_requires_senses(bool on);
  // The column entity gets the distance-clip class nearest the distance.
  void set_fog_distance_clip(float distance);
  // Components in 0..255, clamped and truncated.
  void set_stealth_widget_color(float r, float g, float b);
  // On also switches the screen elements off.
  void set_stealth_widget_active(bool on);
  void set_stealth_timer_values(float a, float b);
  // 0 or more: the lock-on record (kind 4 unless it decides otherwise) with
  // that lock value; below 0: a kind 4 record's lock value -1.
  void enable_zlock(float value);
  void set_mini_map_active(bool on);
  bool is_mini_map_active() const;
  // Sticky keeps the ring as it is while the POI toggles.
  void set_wpt_widget_active(bool on, bool sticky);
  // The ring entity's render scale (s, s, s), when it exists, and the
  // widget's.
  void set_wpt_widget_render_scale(float s);
  void set_wpt_widget_color(const vector3d& rgb) { wpt->SetRingColor(rgb.x, rgb.y, rgb.z); }
  void set_wpt_widget_pos_offset(const vector3d& offset) { wpt->offset = offset; }
  void set_icon_offset(const vector3d& offset) { icon_offset = offset; }
  void set_show_distance_info(bool on) { show_distance_info = on ? 1 : 0; }
  void set_dot_visible(bool on);
  void set_shown_in_quell_sense(bool on) { shown_in_quell_sense = on ? 1 : 0; }
  void set_shown_out_of_quell_sense(bool on) { shown_out_of_quell_sense = on ? 1 : 0; }
  void set_inner_ring_radius(float r);
  void set_outer_ring_radius(float r);
  void set_always_draw_up_down(bool on) { always_draw_up_down = on ? 1 : 0; }
  // The table's urgent flag follows a change.
  void set_urgent(bool on);
  void set_life_bar(bool on);
  void set_life_bar_values(float value, float maximum);
  // The icon widget's value, else -1.
  float get_current_life() const;
  bool get_poi_active() const { return poi != nullptr && poi->active != 0; }

  // The hero's lock-on marks the tracker it picked (and the one it made for
  // a new target) as targeted.
  void set_targeting(bool on) { targeting = on ? 1 : 0; }
  // The distance the tracker is shown from, kept within [0, the tracker's
  // maximum].
  void set_display_distance(float d);
  // A quest-event name of the tracker, kept upper-cased as the quests
  // compare them; the quests set the quest-target flag of a tracker one of
  // whose names is an objective of an active quest.
  void add_quest_event(const mString& name);
  void set_quest_target(bool on) { quest_target = on ? 1 : 0; }

  // Whether an icon that hides is drawn at the point: within the outer ring
  // radius of the camera and in clear sight, the line of sight renewed
  // every 15 frames.
  bool is_icon_wanted(const tracker_view& v, const vector3d& point);
  // Places the icon, the stealth widget and the ring for the view (the late
  // step); false when the tracker was skipped.
  bool place(const tracker_view& v);
  void place_wpt_widget(const vector3d& point);

  // The frame's upkeep: the POI blinks, the marker follows the entity and
  // hands its pulse to the icon, the fog column and the stealth widget run
  // and the ring fades; a gone entity (or one within 1.0 of the origin,
  // not placed yet) has its POI switched off and stays in the table.
  void update(float dt);

  entity_handle entity;
  entity_tracker_table* table;
  radar_marker* marker = nullptr;
  vector3d icon_offset{0.0f, 0.0f, 0.0f};
  tracker_poi* poi = nullptr;
  uint8_t show_distance_info = 0;
  vector3d stealth_widget_offset{0.0f, 0.0f, 0.0f};
  // TODO(ui): how the stealth widget comes into being is not known: nothing
  // makes one.
  stealth_widget_pair* stealth_widget = nullptr;
  uint8_t shown_in_quell_sense = 1;
  uint8_t shown_out_of_quell_sense = 1;
  fog_holder* fog = nullptr;
  IGO3DWPTWidget* wpt = nullptr;
  uint8_t wpt_active = 0;
  uint8_t wpt_sticky = 0;
  float inner_ring_radius = 50.0f;
  float outer_ring_radius = 200.0f;
  uint8_t always_draw_up_down = 0;
  uint8_t urgent = 0;
  uint8_t line_clear = 1;
  int32_t line_frames = 0;
  uint8_t targeting = 0;
  uint8_t quest_target = 0;
  float display_distance = 0.0f;
  // No limit of its own until something gives the tracker one.
  float max_display_distance = 3.402823466e+38f;
  std::vector<mString> quest_events;

 private:
  void release_fog();
};

// A city-life event (a crime in progress, a gang fight): one radar marker
// at the centre of the members whose trackers show on the mini map, live
// while some running quest waits on one of its quest events.
class city_life_tracker {
 public:
  city_life_tracker(int32_t icon, int32_t image);
  virtual ~city_life_tracker();
  city_life_tracker(const city_life_tracker&) = delete;
  city_life_tracker& operator=(const city_life_tracker&) = delete;

  // Appends an entity that exists to the members.
  void register_entity(entity_handle h);
  // Kept upper-cased; the next update asks the quests again.
  void add_quest_event(const mString& name);
  // The mean position of the members whose trackers show on the mini map;
  // the origin when none does. `counted` gets their number.
  vector3d get_center(int32_t* counted = nullptr) const;
  // The marker goes to the centre (without a position when nothing was
  // counted), the quest check runs when one is pending, the marker follows
  // the active flag and runs while active.
  void update(float dt);

  std::vector<entity_handle> members;
  std::vector<mString> quest_events;
  int32_t icon;
  radar_marker* marker = nullptr;
  uint8_t active = 0;
  uint8_t quest_check_pending = 0;
  // The table the members' trackers are found in.
  entity_tracker_table* table = nullptr;

 private:
  bool a_quest_waits() const;
};

class entity_tracker_table {
 public:
  static constexpr int32_t capacity = 192;
  static constexpr uint32_t no_tracker = 0xffffffffu;
  // City-life markers within this distance of the hero give way to their
  // members' markers.
  static constexpr float city_life_near = 40.0f;

  entity_tracker_table();
  ~entity_tracker_table();
  entity_tracker_table(const entity_tracker_table&) = delete;
  entity_tracker_table& operator=(const entity_tracker_table&) = delete;

  // The new tracker's handle with the flag set, or 0 with the flag false
  // when the table is full. A tracker the entity already has goes first.
  uint32_t create_tracker(entity_handle entity, bool* created);
  // Handle 0, a stale handle and one never handed out find nothing.
  entity_tracker* lookup(uint32_t handle) { return pool.lookup(handle); }
  uint32_t find_by_entity(entity_handle entity) const;
  // The tracker of the entity map's entry with that handle: its slot freed,
  // the tracker deleted, the entry erased. A handle in no entry does
  // nothing (its slot is not touched).
  void destroy(uint32_t handle);
  void remove_tracker(uint32_t handle) { destroy(handle); }
  // Every tracker of the entity map destroyed, the map left empty.
  void clear();
  // Replaces the hero's tracker: icon 11, on the mini map, POI inactive.
  void set_hero_tracker(entity_handle hero);
  // The trackers' colours and upkeep, the city-life trackers' upkeep, then
  // their switching by distance from the point and the radar's zoom.
  void update(float dt, const vector3d& hero_position);
  // The same from the hero's position (the camera's without a hero).
  void update(float dt);
  // The pool back to its construction's state (it forgets the trackers, so
  // it runs only on an empty table).
  void reset_slots() { pool.reset(); }

  uint32_t create_city_life_tracker(int32_t icon, int32_t image);
  city_life_tracker* find_city_life_tracker(uint32_t id);
  void remove_city_life_tracker(uint32_t id);
  // The city-life marker and the members' radar markers switched on or off.
  void set_city_life_detail(city_life_tracker* t, bool marker_on, bool members_on);

  // The HUD late step: every tracker of the entity map, in key order,
  // placed for the view (each looked up under the lock, the rest without).
  void place_on_screen(const tracker_view& v);
  void place_on_screen();
  // The icons the late step left shown: each active POI's icon widget, and
  // the stealth widgets.
  void draw_pois();

  // The trackers in slot order, under the lock.
  template <class F>
  void for_each(F&& f) {
    guard held(*this);
    for (int32_t i = 0; i < pool.capacity; ++i)
      if (pool.in_use(i) && pool.slots[i].tracker != nullptr) f(pool.slots[i].handle, *pool.slots[i].tracker);
  }

  int32_t count() const { return pool.used_count; }
  // The handle of the n-th tracker in slot order (the quests walk the
  // trackers by number); no_tracker past the last.
  uint32_t handle_at(int32_t n);

  // The table's lock is the pool's.
  struct guard {
    explicit guard(entity_tracker_table& t) : held(t.pool) {}
    tracker_handle_pool::guard held;
  };

  std::map<entity_handle, uint32_t> entity_map;
  tracker_handle_pool pool{capacity};
  uint32_t hero_tracker = no_tracker;
  std::map<uint32_t, city_life_tracker*> city_life_map;
  uint32_t next_city_life_id = 0;
  uint8_t urgent = 0;
};
