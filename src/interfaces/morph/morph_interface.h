// morph_interface (interface type 17): the morph-target state of a
// conglomerate's mesh, driven by lip movement, the animation logic system,
// the conglomerate frame and cut scenes.
//
// Every live morph interface stands in one process-wide registry from its
// start to its destruction.
//
// The drawing reads these fields through render_game().morph_source, a copy
// with text pointers for the names; the world frame advances every
// registered interface's blink; the animation logic system picks the
// expression animation it plays as the primary morph animation.
#pragma once

#include <cstdint>

#include "core/strings/mstring.h"
#include "interfaces/base/conglomerate_interface.h"
#include "resources/resource_key.h"

class morph_interface : public conglomerate_interface {
  MASH_CLASS_GLUE(morph_interface, "morph_interface", conglomerate_interface)

 public:

  // Built at run time: cleared and registered.
  morph_interface();
  explicit morph_interface(mash_in_place_t t)
      : conglomerate_interface(t), morph_name(mString::in_place_tag{}), blink_name(mString::in_place_tag{}) {}
  // Out of the registry, its animation objects destroyed.
  ~morph_interface() override;

  // Loaded in place: no owner, then the start step: the animation objects
  // destroyed, the run-time fields cleared, registered.
  void post_unmash() override;
  // The animation objects destroyed, out of the registry, no owner.
  void release_members() override;
  // The member whose mesh carries the morph targets (a variant names it).
  void set_member_name(const char* name);

  const char* get_name() const override { return "morph"; }
  uint32_t get_type_id() const override { return interface_type_morph; }

  // The lip-movement track of that name (a viseme stream, resource type 73),
  // looked up in the first pack of the region partition (the current
  // context when there is none); null when none is found. True when found.
  bool set_viseme_stream(uint32_t name_hash);
  // A current viseme stream whose play time is past its length.
  bool viseme_stream_finished() const;
  // One frame of the blink: the blink animation made from the blink name
  // when there is none, the target set found again from the morph name (the
  // name cleared when none is found), then the blink's timing (shown for
  // 0.05 s after each pause of 1 to 4 s).
  void update_blink(float dt);
  // Plays the key's morph animation (an "ANIM" resource found from the
  // owner's pack) as the primary morph animation, in place of the one it
  // played; the empty key plays none. The same key again changes nothing.
  void set_expression_anim(resource_key key);

  void* target_set;  // renderer object; its third word is the target count
  mString morph_name;
  void* track;       // the morph animation track (a viseme stream), or null
  float track_time;  // seconds
  void* primary;     // the primary morph animation object
  mString blink_name;
  void* blink;
  float blink_amount;
  float blink_pause;  // seconds
  uint8_t active;
  uint8_t pad_[3];

 private:
  void start();
  void destroy_objects();
};

// The live morph interfaces, in registration order.
uint32_t morph_interface_registry_count();
morph_interface* morph_interface_registry_at(uint32_t index);
// The world frame's morph job: every registered interface's blink advanced
// by the frame's unscaled dt.
void morph_interfaces_frame_update(float dt);
