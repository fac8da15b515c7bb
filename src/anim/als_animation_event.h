// Events that an animation state raises at a time of its animation, with or
// without a value. Loaded as mashed objects inside the state machines.
//
// TODO(anim): raising the events, and binding the classes to the class
// registry with the state machines that hold them.
#pragma once

#include <cstdint>

#include "core/strings/string_hash.h"
#include "resources/classes/mash_class_glue.h"

namespace als {

class animation_event : public mash_virtual_base {
  MASH_CLASS(animation_event, "als::animation_event", mash_virtual_base)

 public:
  animation_event() : name(0), time(0.0f) {}

  // The hash the event's value carries; a plain event has none.
  virtual string_hash get_param_hash() const;

  uint32_t name;  // string_hash of the event's name
  float time;     // seconds from the start of the animation
};

class animation_event_with_param : public animation_event {
  MASH_CLASS(animation_event_with_param, "als::animation_event_with_param", animation_event)

 public:
  static constexpr uint32_t kind_int = 1;
  static constexpr uint32_t kind_float = 2;
  static constexpr uint32_t kind_hash = 3;

  animation_event_with_param() : kind(0), value(0) {}

  // The value word as a hash, whatever kind it was stored as.
  string_hash get_param_hash() const override;

  uint32_t kind;
  uint32_t value;  // an int, a float or a string_hash as the kind says
};

}  // namespace als
