// morph_interface (interface type 17): the morph-target state of a
// conglomerate's mesh, driven by lip movement, the animation logic system,
// the conglomerate frame and cut scenes.
//
// TODO(interfaces): start and tear-down (the morph controller), the morph
// registry the world frame walks for blinks, the render weights, blink and
// expression animations, and the places of the remaining fields. For now the
// class has the fields the drawing reads, in their order, and sets its track
// by name.
#pragma once

#include <cstdint>

#include "core/strings/mstring.h"
#include "interfaces/conglomerate_interface.h"

class morph_interface : public conglomerate_interface {
 public:
  using mash_base_class = conglomerate_interface;
  static constexpr const char* mash_class_name = "morph_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("morph_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<conglomerate_interface>(hash); }
  uint32_t get_size() const override { return sizeof(morph_interface); }

  morph_interface();
  explicit morph_interface(mash_in_place_t t)
      : conglomerate_interface(t), morph_name(mString::in_place_tag{}), blink_name(mString::in_place_tag{}) {}

  const char* get_name() const override { return "morph"; }
  uint32_t get_type_id() const override { return interface_type_morph; }

  // The lip-movement track of that name (a viseme stream, resource type 73),
  // looked up in the first pack of the region partition (the current
  // context when there is none); null when none is found. True when found.
  bool set_viseme_stream(uint32_t name_hash);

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
};
