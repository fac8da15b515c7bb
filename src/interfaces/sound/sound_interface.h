// sound_interface (interface type 22): an entity's voice in the sound engine.
// Every live sound interface stands in one process-wide list under a global
// lock.
//
// TODO(interfaces): posting events, RTPCs and switches, registration of the
// game object with the sound layer, the emitter position, modulators, the
// part table's unmash and post-load, and create on demand. For now the class
// has its fields with their defaults, keeps the list and tears down.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/entity_base_interface.h"
#include "resources/mash/mash_vector.h"

// An entity-specific event posted in place of a generic one.
struct sound_event_remap {
  uint32_t event;
  uint32_t replacement;
};

// The optional per-part sound table (212 bytes), owned by the interface.
struct sound_part_table {
  float params[5][10];  // per part; -1: the impact routine's default
  uint32_t part_count;  // at most 10
  mash_vector<sound_event_remap>* remaps;  // 10 vectors, one per part
  uint32_t* part_names;                    // 10 part name hashes
};
static_assert(sizeof(sound_part_table) == 212);

class sound_interface : public entity_base_interface {
 public:
  using mash_base_class = entity_base_interface;
  static constexpr const char* mash_class_name = "sound_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("sound_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<entity_base_interface>(hash); }
  uint32_t get_size() const override { return sizeof(sound_interface); }

  static constexpr uint32_t no_object = 0x10000000;

  // The defaults, and a place in the list.
  sound_interface();
  explicit sound_interface(mash_in_place_t t) : entity_base_interface(t) {}
  ~sound_interface() override;

  const char* get_name() const override { return "sound"; }
  uint32_t get_type_id() const override { return interface_type_sound; }

  void join_global_list();
  // Under the list's lock: out of the list, the entries behind it moving up.
  void leave_global_list();
  // Leaves the list; releases the sound object it holds (under its own
  // lock); unless keep is set, frees the part table it owns.
  void teardown(bool keep);
  // When the sound layer is on and the object is registered: unregisters it
  // and lowers the count of registered objects.
  void release_sound_object();

  mash_vector<sound_event_remap> remaps;
  uint32_t name;
  recursive_lock lock;
  uint32_t object_id;  // no_object until one is taken
  float impact_params[5];  // -1: the impact routine's default
  float float_72;
  sound_part_table* part_table;  // null when absent
  uint32_t modulators[2];        // 0: free slot
  float tuning[6];
  float float_112;
  uint8_t byte_116;
  uint8_t registered;
  uint8_t pad_118[2];
};
static_assert(offsetof(sound_interface, remaps) == 12);
static_assert(offsetof(sound_interface, lock) == 32);
static_assert(offsetof(sound_interface, object_id) == 48);
static_assert(offsetof(sound_interface, part_table) == 76);
static_assert(offsetof(sound_interface, registered) == 117);
static_assert(sizeof(sound_interface) == 120);

// The process-wide list's count, for tests and diagnostics.
uint32_t sound_interface_count();
// The count of sound objects registered with the sound layer.
uint32_t sound_registered_object_count();

// The entity's sound interface, made with its defaults when it has none.
sound_interface* create_sound_interface_on_demand(entity_base* e);
