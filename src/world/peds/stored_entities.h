#pragma once
// Stored entities: the plain entities that scripts made at run time, kept
// with the script that owns them, grouped by a type key taken from the
// entity ("Combat_ID" of its script data, else "misc_entity_type"). A
// script can have one replaced by an entity of another type (a conversion,
// made next frame at the old one's place, reported to the old one by
// CONVERT_SPAWNED) or destroyed after a delay; entries of entities that are
// gone are swept every 2 seconds.
//
// The owner is kept as two words (the owning script's executable and
// instance). The instance may die at any time, so it is asked of the VM
// whether it still lives before anything touches it; and a pending request
// holds its own copies of the owner words and of the type name, since the
// record it came from may be swept or replaced, and the script's text
// released, before the request is served.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "script/library/script_native_frame.h"

struct stored_entity_owner {
  uint32_t executable;
  uint32_t instance;
};

class stored_entity_manager {
 public:
  stored_entity_manager();

  // Does nothing unless the handle resolves and both words are non-zero;
  // a record already stored under the handle is replaced.
  void register_stored_entity(uint32_t handle, uint32_t owner_executable, uint32_t owner_instance);
  // The record under the entity's type key and handle; null when the handle
  // does not resolve or nothing is stored. Valid until the next change.
  const stored_entity_owner* find_owner_record(uint32_t handle) const;
  // Queued for the next advance when the entity has a record.
  void request_conversion(const char* type_name, uint32_t handle);
  // Always queued; the delay counts down from the next advance.
  void request_destroy(uint32_t handle, float delay_seconds);
  // The sweep, the conversions, then the destroys.
  void frame_advance(float dt);

  // ---- for tests and diagnostics ----
  // The type key of an entity (resolving handle).
  static uint32_t type_key_of(uint32_t handle);
  uint32_t stored_count() const;
  // Records stored under a type key (0 for a key never seen).
  uint32_t stored_count(uint32_t type_key) const;
  bool has_type_map(uint32_t type_key) const { return registry_.count(type_key) != 0; }
  size_t pending_conversions() const { return conversions_.size(); }
  size_t pending_destroys() const { return destroys_.size(); }
  float sweep_countdown() const { return sweep_countdown_; }

  static constexpr float sweep_period = 2.0f;

 private:
  struct conversion_request {
    std::string type_name;
    stored_entity_owner owner;
    uint32_t source;
  };
  struct destroy_request {
    uint32_t handle;
    float delay;
  };
  using type_map = std::map<uint32_t, stored_entity_owner>;

  void sweep();
  void convert(const conversion_request& request);

  std::map<uint32_t, type_map> registry_;
  std::vector<conversion_request> conversions_;
  std::vector<destroy_request> destroys_;
  float sweep_countdown_ = sweep_period;
};

// Made by the world's registration, deleted at shut-down; callers do
// nothing while it is null.
extern stored_entity_manager* g_stored_entity_manager;

// The string_hash of "misc_entity_type", the key of entities without a
// Combat_ID text.
uint32_t misc_entity_type_key();
// A script instance's referenced entities are recorded under
// script_owned_kind_referenced_entities.
// The flag every entity made for a script carries.
inline constexpr uint32_t script_created_entity_flag = 0x1000000;
