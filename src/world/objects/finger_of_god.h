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
// which lies above the world: the marker reaches them through mission_ui,
// and keeps only their handle and slot.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/model/keld_base.h"
#include "world/missions/mission_manager_hooks.h"

class event;
class finger_of_god;
class sphere_trigger;

// What the markers ask of the interface, which makes and owns them, is
// mission_ui's (world/missions/mission_manager_hooks.h).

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
