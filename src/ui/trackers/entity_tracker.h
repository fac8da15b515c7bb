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

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/records/color32.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"

struct radar_marker;
class IGO3DWidget;
class IGO3DPoiSimpleWidget;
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

// The target ring drawn around a tracked entity. The ring entity is spawned
// by the world; until it is, the handle stays 0 and only the flags move.
class IGO3DWPTWidget {
 public:
  static constexpr float fade_length = 0.5f;

  IGO3DWPTWidget();
  // On: shown and fading in. Off: fading out from a shown ring with an
  // entity that is not already fading.
  void set_active(bool on);
  void update(float dt);
  void set_in_range(bool on) { in_range = on ? 1 : 0; }

  entity_handle ring_entity = 0;  // TODO(ui): the "target_ring" entity once the UI spawns entities
  float render_scale = 1.0f;
  vector3d offset{0.0f, 0.0f, 0.0f};
  uint8_t active = 0;
  uint8_t shown = 0;
  float fade_time = 0.0f;
  uint8_t fading_in = 0;
  uint8_t fading_out = 0;
  uint8_t in_range = 0;
};

// A fog entity spawned for a tracked entity; its first word is the fog
// entity's handle.
struct fog_holder {
  explicit fog_holder(entity_handle tracked);
  entity_handle fog_entity = 0;  // TODO(ui): the fog entity once the UI spawns entities
  uint8_t visible = 0;
  uint8_t requires_senses = 0;
  float distance_clip = 0.0f;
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
  void set_stealth_widget_color(float r, float g, float b);
  // 0 or more: the lock-on record (kind 4 unless it decides otherwise) with
  // that lock value; below 0: a kind 4 record's lock value -1.
  void enable_zlock(float value);
  void set_mini_map_active(bool on);
  // Sticky keeps the ring as it is while the POI toggles.
  void set_wpt_widget_active(bool on, bool sticky);
  void set_wpt_widget_render_scale(float s);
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

  // Whether an icon that hides is drawn at the point: within the outer ring
  // radius of the camera and in clear sight, the line of sight renewed
  // every 15 frames.
  bool is_icon_wanted(const tracker_view& v, const vector3d& point);
  // Places the icon, the stealth widget and the ring for the view (the late
  // step); false when the tracker was skipped.
  bool place(const tracker_view& v);
  void place_wpt_widget(const vector3d& point);

  // The frame's upkeep: the marker follows the entity, the POI blinks, the
  // ring fades; a gone entity (or one within 1.0 of the origin) has its POI
  // deactivated and stays in the table.
  void update(float dt);

  entity_handle entity;
  entity_tracker_table* table;
  radar_marker* marker = nullptr;
  vector3d icon_offset{0.0f, 0.0f, 0.0f};
  tracker_poi* poi = nullptr;
  uint8_t show_distance_info = 0;
  vector3d stealth_widget_offset{0.0f, 0.0f, 0.0f};
  IGO3DWidget* stealth_widget = nullptr;  // TODO(ui): made by the stealth widget's own work
  color32 stealth_colour{255, 255, 255, 255};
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

 private:
  void release_fog();
};

class city_life_tracker {
 public:
  city_life_tracker(int32_t icon, int32_t image);
  virtual ~city_life_tracker();
  city_life_tracker(const city_life_tracker&) = delete;
  city_life_tracker& operator=(const city_life_tracker&) = delete;

  // Appends an entity that exists to the members.
  void register_entity(entity_handle h);

  std::vector<entity_handle> members;
  std::vector<uint32_t> quest_events;
  int32_t icon;
  radar_marker* marker = nullptr;
  uint8_t nearby = 0;
  uint8_t flag = 0;
};

class entity_tracker_table {
 public:
  static constexpr int32_t capacity = 192;
  static constexpr uint32_t pow2 = 256;
  static constexpr uint32_t mask = pow2 - 1;
  static constexpr uint32_t generation_step = 2 * pow2;
  static constexpr uint32_t in_use_bit = pow2;
  static constexpr uint32_t no_tracker = 0xffffffffu;

  entity_tracker_table();
  ~entity_tracker_table();
  entity_tracker_table(const entity_tracker_table&) = delete;
  entity_tracker_table& operator=(const entity_tracker_table&) = delete;

  // The new tracker's handle with the flag set, or 0 with the flag false
  // when the table is full. A tracker the entity already has goes first.
  uint32_t create_tracker(entity_handle entity, bool* created);
  // Handle 0, a stale handle and one never handed out find nothing.
  entity_tracker* lookup(uint32_t handle);
  uint32_t find_by_entity(entity_handle entity) const;
  // Frees the slot, deletes the tracker; an unknown handle does nothing.
  void remove_tracker(uint32_t handle);
  // Replaces the hero's tracker: icon 11, on the mini map, POI inactive.
  void set_hero_tracker(entity_handle hero);
  // The trackers' upkeep, then the city-life switching by distance from
  // the camera position.
  void update(float dt, const vector3d& camera_position);
  // The same from the world view's camera.
  void update(float dt);
  // Every slot back to its own index, the count 0 and the free-slot cache
  // 0..7: the construction's state (it forgets the trackers, so it runs
  // only on an empty table).
  void reset_slots();

  uint32_t create_city_life_tracker(int32_t icon, int32_t image);
  city_life_tracker* find_city_life_tracker(uint32_t id);
  void remove_city_life_tracker(uint32_t id);
  // Near: the city-life marker off and its members' markers on; far: the
  // other way round.
  void set_city_life_nearby(city_life_tracker* t, bool nearby);

  // The HUD late step: every tracker of the entity map, in key order,
  // placed for the view (each looked up under the lock, the rest without).
  void place_on_screen(const tracker_view& v);
  void place_on_screen();
  // The icons the late step left shown: each active POI's icon widget.
  void draw_pois();

  // The trackers in slot order, for the placement and drawing.
  template <class F>
  void for_each(F&& f) {
    guard held(*this);
    for (int32_t i = 0; i < capacity; ++i)
      if ((slots[i].handle & in_use_bit) != 0 && slots[i].tracker != nullptr) f(slots[i].handle, *slots[i].tracker);
  }

  int32_t count() const { return count_; }

  // The table's lock. Script threads change trackers under it while the
  // main thread updates them, and the UI's lock is only ever taken inside
  // it: entering it while holding the UI lock (and not it) is reported and
  // counted.
  struct guard {
    explicit guard(entity_tracker_table& t);
    ~guard();
    guard(const guard&) = delete;
    guard& operator=(const guard&) = delete;
    entity_tracker_table& table;
  };
  static inline int32_t lock_order_faults = 0;

  struct slot {
    uint32_t handle;
    entity_tracker* tracker;
  };

  std::map<entity_handle, uint32_t> entity_map;
  slot slots[capacity];
  int32_t count_ = 0;
  int32_t free_cache[8];
  int32_t free_count = 0;
  recursive_lock lock{};
  uint32_t hero_tracker = no_tracker;
  std::map<uint32_t, city_life_tracker*> city_life_map;
  uint32_t next_city_life_id = 0;
  uint8_t urgent = 0;
};
