#pragma once
// The script events the game raises: one event class per event type, each
// carrying its parameters right after the event part in the script stack
// form of its signature's types, so a script callback on the event gets them
// as its arguments (a callback on "ORB_COLLECTED" is started with the orb's
// position as a vector3d). Every type has three names, hashed once at
// start-up: the event name ("ORB_COLLECTED"), the signature in the script way
// ("ORB_COLLECTED(vector3d)") and the class name (brisc_sle_ORB_COLLECTED_t).
// Five further types have only their hashes: scripts raise them themselves,
// as brisc_parameter_event (brisc_parameter_event.h).
//
// The objects live only for the raise that carries them: raisers allocate one
// (the heap: the classes outgrow the "event" pool's elements), store the
// parameters, raise it and delete it (raise_script_library_event,
// script_event_raise.h).

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/events/event.h"
#include "entity/handles/entity_handle.h"

// The catalogue's order.
enum class script_event_type : uint32_t {
#define EVENT(NAME, TYPES, BYTES, BLOCK) NAME,
#define HASH_ONLY(NAME, TYPES) NAME,
#include "script/events/script_library_events.inc"
#undef EVENT
#undef HASH_ONLY
  count
};
inline constexpr uint32_t script_event_type_count = static_cast<uint32_t>(script_event_type::count);
// The types with a class come first.
inline constexpr uint32_t script_event_class_count = 24;

struct script_event_type_info {
  const char* name;
  const char* signature;
  const char* class_name;
  uint32_t parameter_bytes;  // the sum of the script stack sizes of the signature's types
  bool has_class;
};

inline constexpr script_event_type_info script_event_catalogue[] = {
#define EVENT(NAME, TYPES, BYTES, BLOCK) {#NAME, #NAME TYPES, "brisc_sle_" #NAME "_t", BYTES, true},
#define HASH_ONLY(NAME, TYPES) {#NAME, #NAME TYPES, "brisc_sle_" #NAME "_t", 0, false},
#include "script/events/script_library_events.inc"
#undef EVENT
#undef HASH_ONLY
};
static_assert(sizeof(script_event_catalogue) / sizeof(script_event_catalogue[0]) == script_event_type_count);

constexpr const script_event_type_info& script_event_info(script_event_type type) {
  return script_event_catalogue[static_cast<uint32_t>(type)];
}

struct script_event_type_hashes {
  uint32_t name;
  uint32_t signature;
  uint32_t class_name;
};
// Set by a static initialiser before the game starts; never changed after.
extern script_event_type_hashes script_event_hash_words[script_event_type_count];
inline const script_event_type_hashes& script_event_hashes(script_event_type type) {
  return script_event_hash_words[static_cast<uint32_t>(type)];
}

// Parameter blocks, one per signature shape; handles are 0 for none.
struct script_event_args_entity {
  entity_handle entity;
};
struct script_event_args_entity_num {
  entity_handle entity;
  float number;
};
struct script_event_args_entity_num_water_box {
  entity_handle entity;
  float number;
  entity_handle water_box;
};
struct script_event_args_uint_num {
  uint32_t value;
  float number;
};
struct script_event_args_num {
  float number;
};
struct script_event_args_str {
  const char* text;
};
struct script_event_args_vector3d {
  vector3d position;
};
struct script_event_args_entity2 {
  entity_handle first;
  entity_handle second;
};
struct script_event_args_entity3 {
  entity_handle first;
  entity_handle second;
  entity_handle third;
};
struct script_event_args_uint {
  uint32_t value;
};

// The base of the event classes; an object of the base itself carries no
// parameters and comes from (and goes back to) the "event" pool.
class brisc_library_parameter_event : public event {
  MASH_CLASS_GLUE(brisc_library_parameter_event, "brisc_library_parameter_event", event)

 public:
  // The name is the empty hash until a class sets its own.
  brisc_library_parameter_event() : event() {}
  explicit brisc_library_parameter_event(mash_in_place_t tag) : event(tag) {}

  // The parameter block: null and 0 bytes for the base.
  virtual const void* get_parameters() const { return nullptr; }
  virtual uint32_t get_parameter_size() const { return 0; }
  // The signature hash; the empty hash for the base.
  virtual void get_signature(string_hash* out) const { *out = string_hash(); }
};
static_assert(sizeof(brisc_library_parameter_event) == 16);

template <script_event_type TYPE, class BLOCK>
class brisc_sle_event final : public brisc_library_parameter_event {
 public:
  using parameter_block = BLOCK;
  static constexpr script_event_type type = TYPE;
  static_assert(sizeof(BLOCK) == script_event_info(TYPE).parameter_bytes && script_event_info(TYPE).has_class);

  brisc_sle_event() : parameters{} { name = script_event_hashes(TYPE).name; }
  explicit brisc_sle_event(mash_in_place_t tag) : brisc_library_parameter_event(tag) {}

  // A loaded object takes its class's name again, whatever the image held.
  void post_unmash() override {
    brisc_library_parameter_event::post_unmash();
    name = script_event_hashes(TYPE).name;
  }
  uint32_t get_class_hash() const override { return script_event_hashes(TYPE).class_name; }
  bool derives_from(uint32_t hash) const override {
    return hash == brisc_library_parameter_event::mash_class_hash || brisc_library_parameter_event::derives_from(hash);
  }
  uint32_t get_size() const override { return sizeof(brisc_sle_event); }
  const void* get_parameters() const override { return &parameters; }
  uint32_t get_parameter_size() const override { return sizeof(BLOCK); }
  void get_signature(string_hash* out) const override { out->value = script_event_hashes(TYPE).signature; }

  BLOCK parameters;
};

#define EVENT(NAME, TYPES, BYTES, BLOCK) \
  using brisc_sle_##NAME##_t = brisc_sle_event<script_event_type::NAME, BLOCK>;
#define HASH_ONLY(NAME, TYPES)
#include "script/events/script_library_events.inc"
#undef EVENT
#undef HASH_ONLY

// A new object of a type's class, parameters zero, from the heap; null for
// a type without a class and when the heap is out of memory.
brisc_library_parameter_event* new_script_library_event(script_event_type type);

// Hands the two registered script event classes (brisc_library_parameter_event
// and brisc_parameter_event) to the class registry, so loaded data can name
// them; run with the other areas' bindings, before the registry is filled.
void bind_script_event_mash_classes();
