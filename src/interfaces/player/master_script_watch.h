#pragma once
// The watch of the hero's master script object: one instance of the script
// class "quellan_dvx" made for the hero through its constructor
// "quellan_dvx_master_object(entity)", with its "frame_advance(num)" looked
// up once. The hero's interface makes it when it binds its owner and keeps
// it in player_interface::script_watch; the interface's tear-down deletes
// it, so the base can free what a subclass made.
//
// The class lives in the hero's own script library, "Quellan_dvx", the one
// his web shooter's class comes from: the watch holds a reference on that
// executable for as long as it lives.

#include <cstdint>

#include "entity/handles/entity_handle.h"

class entity_base;
class script_instance;

struct master_script_watch {
  static constexpr const char* class_name = "quellan_dvx";
  static constexpr const char* library_name = "Quellan_dvx";
  static constexpr const char* constructor_signature = "quellan_dvx_master_object(entity)";
  static constexpr const char* frame_signature = "frame_advance(num)";

  entity_handle owner = 0;
  // The instance's shadow handle: an instance destroyed under the watch
  // (its executable unloaded with its pack) reads as none.
  uint32_t instance_handle = 0;
  int32_t frame_function = -1;
};

// The watch's instance while it lives; null for none or a null watch.
script_instance* master_script_watch_instance(const master_script_watch* watch);

// A watch over a new instance for the owner, its constructor run at once with
// the owner; null without an owner, without the library or without the class
// in it (nothing is then held).
master_script_watch* master_script_watch_create(entity_base* owner);
// Ends the instance (deferred, as the script manager's frame may be inside
// it) and gives the library back; nothing for null.
void master_script_watch_destroy(master_script_watch* watch);
// Calls the class's "frame_advance(num)" with dt at once, for the owner;
// false when there is nothing to call (no watch, no such function, the
// owner gone).
bool master_script_watch_frame_advance(master_script_watch* watch, float dt);

// What the watches did over the run, for the headless run's summary: the
// objects made and the frames in which a master script's frame ran.
struct master_script_tally {
  uint32_t made;
  uint32_t frames_run;
};
const master_script_tally& master_script_tally_get();
