#pragma once
// finger_of_god: a fog marker. Scripts, the quest givers and the spawning
// code send the hero to a place with it: a point with a radius, shown as a
// point of interest on the radar and the zoom map and, in the world, by a
// fog column. An invisible "nullo" entity stands at the point, with a
// sphere trigger around it; the hero entering the sphere raises
// "REACHED_FOG" on the marker, which scripts wait for. Markers are
// addressed by their own handle; the radar owns them and switches them
// with the mission state every frame.
//
// The tracker, its fog column and the zoom map's point are the interface's,
// which lies above the world: the marker reaches them through marker_ui,
// and keeps only their handle and slot.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "entity/model/keld_base.h"

class event;
class finger_of_god;
class sphere_trigger;

// What the markers ask of the interface, which makes and owns them: the
// marker object's own tracker and map point first (a member of those left
// null is skipped), then what the quest givers' markers ask.
struct marker_ui_services {
  // UIFrontEnd::SetTargetIcon: the icon shown over the entity.
  void (*set_target_icon)(uint32_t entity, int32_t icon);
  // A tracker for the marker's entity, set up as a fog marker's; its
  // handle, or -1 when none was made.
  uint32_t (*make_tracker)(uint32_t entity);
  // The zoom map's point for the marker (kind 30); its slot, or -1.
  int32_t (*add_map_point)(const vector3d& position);
  void (*move_map_point)(int32_t slot, const vector3d& position);
  // The tracker's POI, fog column and radar point and the zoom map's point
  // shown or hidden.
  void (*show)(const finger_of_god& marker, bool on);
  void (*set_requires_senses)(uint32_t tracker, bool on);
  void (*set_wpt_widget_active)(uint32_t tracker, bool on, bool sticky);
  // The interface forgets the entity, destroys the tracker and frees the
  // zoom map's point.
  void (*release)(const finger_of_god& marker);

  // ---- the quest givers' markers ----
  // A marker or a tracker is known by the interface's handle; 0 (a marker)
  // or -1 (a tracker) is none. A quest tracker is known by its number in
  // the tracker map.
  // UIFrontEnd::AddFogFingerOfGod: the marker made at a position, or 0.
  uint32_t (*add_fog_finger_of_god)(const vector3d& position, float radius, float extra, int32_t flag_a,
                                    int32_t flag_b);
  void (*remove_fog_finger_of_god)(uint32_t marker);
  // Whether the handle still names a live marker.
  bool (*marker_alive)(uint32_t marker);
  bool (*marker_active)(uint32_t marker);
  void (*move_marker)(uint32_t marker, const vector3d& position);
  // finger_of_god::get_tracker: the marker's tracker, -1 without one.
  int32_t (*marker_tracker)(uint32_t marker);
  void (*set_quest_tracker_wpt_widget_active)(int32_t tracker, bool on, bool sticky);
  void (*set_wpt_widget_render_scale)(int32_t tracker, float scale);
  float (*tracker_max_display_distance)(int32_t tracker);
  void (*set_tracker_display_distance)(int32_t tracker, float distance);
  bool (*tracker_poi_active)(int32_t tracker);
  void (*set_poi_active)(int32_t tracker, bool on);
  // The radar icon of the marker's entity (an index outside the icon table
  // is the radar's to ignore).
  void (*set_radar_icon)(uint32_t marker, uint32_t icon);
  // The interface's tracker map: count, the tracker of each number from 0
  // (-1 past the last), each tracker's names and its quest-target flag.
  int32_t (*tracker_count)();
  int32_t (*tracker_at)(int32_t n);
  int32_t (*tracker_name_count)(int32_t tracker);
  const char* (*tracker_name)(int32_t tracker, int32_t index);
  void (*set_tracker_quest_target)(int32_t tracker, bool on);
  // The localised text of a key's string hash; null when the table has none.
  const char* (*localized_text_for_hash)(uint32_t hash);
};
extern service_table<marker_ui_services> marker_ui;

class finger_of_god : public keld_base {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("finger_of_god");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  uint32_t get_size() const override { return sizeof(finger_of_god); }
  bool is_finger_of_god() const override { return true; }

  static constexpr uint32_t no_tracker = 0xffffffffu;
  static constexpr int32_t map_slots = 450;

  finger_of_god() = default;
  finger_of_god(const vector3d& at, float radius, float time_limit, bool mission_marker, bool second_flag);
  // The entity, the tracker, the zoom map's point and the trigger go with it.
  ~finger_of_god() override;
  finger_of_god(const finger_of_god&) = delete;
  finger_of_god& operator=(const finger_of_god&) = delete;

  // Makes the entity, its tracker, the zoom map's point and the trigger,
  // then switches the marker on and shows it.
  void place();

  // The zoom map's point and the entity follow; the point is stored.
  void set_position(const vector3d& at);
  // A negative radius changes nothing.
  void set_radius(float r);
  void set_visibility(bool on);
  // The timer starts again at every switch.
  void set_active(bool on);
  void set_fog_requires_senses(bool on);
  // The tracker's target ring, switched with the marker outside missions.
  void set_wpt_widget_active(bool on, bool sticky);
  // "REACHED_FOG" on the marker.
  void arrived();
  // The trigger's "ENTER": the data word is the marker's handle.
  static void on_trigger_enter(event* e, uint32_t recipient, uint32_t data);

  // The target icon of the marker's entity; nothing without one.
  void set_poi_icon(int32_t icon);

  vector3d position{0.0f, 0.0f, 0.0f};
  int32_t map_slot = -1;
  uint32_t tracker = no_tracker;
  uint32_t entity = 0;  // the marker's entity, 0 for none
  sphere_trigger* trigger = nullptr;
  float radius = 0.0f;
  // Nothing advances it: it is only reset, so a time limit never runs out
  // and "OUT_OF_TIME" stays unraised.
  float timer = 0.0f;
  float time_limit = 0.0f;
  uint8_t visible = 0;
  uint8_t active = 0;
  // Mission markers show only in missions, the others only outside them.
  uint8_t mission_marker = 0;
  uint8_t second_flag = 0;
  uint32_t enter_callback = 0;
};

// The live marker of a script handle, null for any other object or none.
finger_of_god* finger_of_god_from_handle(uint32_t handle);
