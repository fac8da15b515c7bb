// Events that an animation state raises at a time of its animation, with or
// without a value. Loaded as mashed objects inside the state machines; the
// processing that raises them on the owner is als_event_raise.h.
#pragma once

#include <cstdint>

#include "core/strings/string_hash.h"
#include "resources/classes/mash_class_glue.h"

namespace als {

class animation_event : public mash_virtual_base {
  MASH_CLASS(animation_event, "als::animation_event", mash_virtual_base)

 public:
  animation_event() : name(0), time(0.0f) {}

  // The value the event carries: its kind (0 none, 1 int, 2 float, 3 hash)
  // and the value read as each kind. A plain event has none and answers
  // -1.0, -1 and the empty hash.
  virtual uint32_t get_value_kind() const { return 0; }
  virtual float get_float_value() const { return -1.0f; }
  virtual int32_t get_int_value() const { return -1; }
  virtual string_hash* get_hash_value(string_hash* out) const;

  uint32_t name;  // string_hash of the event's name
  float time;     // seconds from the start of the animation
};
static_assert(sizeof(animation_event) == 12);

class animation_event_with_param : public animation_event {
  MASH_CLASS(animation_event_with_param, "als::animation_event_with_param", animation_event)

 public:
  static constexpr uint32_t kind_int = 1;
  static constexpr uint32_t kind_float = 2;
  static constexpr uint32_t kind_hash = 3;

  animation_event_with_param() : kind(0), value(0) {}

  uint32_t get_value_kind() const override { return kind; }
  // The value word read as the asked kind, whatever kind it was stored as.
  float get_float_value() const override;
  int32_t get_int_value() const override { return static_cast<int32_t>(value); }
  string_hash* get_hash_value(string_hash* out) const override;

  uint32_t kind;
  uint32_t value;  // an int, a float or a string_hash as the kind says
};
static_assert(sizeof(animation_event_with_param) == 20);

}  // namespace als
