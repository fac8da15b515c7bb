// morph_interface (interface type 17): the morph-target state of a
// conglomerate's mesh, driven by lip movement, the animation logic system,
// the conglomerate frame and cut scenes.
//
// Every live morph interface stands in one process-wide registry from its
// start to its destruction.
//
// TODO(render): the drawing reads these fields through
// entity_draw().morph_source, whose view has text pointers for the names;
// the link between the two is still to be made. TODO(anim): the blink and
// expression animations the world frame runs over the registry.
#pragma once

#include <cstdint>

#include "core/strings/mstring.h"
#include "interfaces/base/conglomerate_interface.h"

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
