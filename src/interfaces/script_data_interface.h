// script_data_interface (interface type 3): an entity's free store of named
// values for scripts and data. Every name answers (a missing one with its
// kind's default), so the entity asks it last, after every typed interface.
// It also keeps the entity's custom entity list: handles in the order
// scripts added them, repeats allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "interfaces/base/actor_interface.h"
#include "resources/params/param_list.h"

class entity_base;

class script_data_interface : public actor_interface {
  MASH_CLASS(script_data_interface, "script_data_interface", actor_interface)

 public:

  script_data_interface();
  ~script_data_interface() override;
  script_data_interface(const script_data_interface&) = delete;
  script_data_interface& operator=(const script_data_interface&) = delete;

  // Loading: the values' members. After loading: no owner, the values'
  // own post-load step, no custom list. Release: the list freed, the values
  // released, no owner.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  uint32_t get_type_id() const override { return interface_type_script_data; }

  // Every name answers true; a missing one reads 0, the zero vector or "".
  bool get_num(string_hash name, float& out, uint32_t flags) override;
  bool set_num(string_hash name, float value, uint32_t flags) override;
  bool get_vector(string_hash name, vector3d& out, uint32_t flags) override;
  bool set_vector(string_hash name, const vector3d& value, uint32_t flags) override;
  bool get_string(string_hash name, const char*& out, uint32_t flags) override;
  bool set_string(string_hash name, const char* value, uint32_t flags) override;
  // Entity handles by name; a missing one reads 0.
  bool get_entity(string_hash name, uint32_t& out, uint32_t flags);
  bool set_entity(string_hash name, uint32_t handle, uint32_t flags);

  // ---- the custom entity list ----
  // Appends a handle that resolves to an entity (the list is made on the
  // first add); a zero or stale handle is ignored.
  void add_to_custom_list(uint32_t handle);
  // Removes every entry of a handle whose entity is alive; a stale handle
  // removes nothing, even where it stands in the list.
  void remove_from_custom_list(uint32_t handle);
  bool has_custom_list_entries() const;
  uint32_t get_custom_list_count() const;
  // The first entry (not checked again: its entity may have gone), 0 when
  // there is none.
  uint32_t get_first_in_custom_list() const;

  uint32_t word_12;  // kept as loaded, not read
  param_list values;
  std::list<uint32_t>* custom_list;  // null until the first add
  uint32_t word_52;  // kept as loaded, not read
};
static_assert(offsetof(script_data_interface, word_12) == 12);
static_assert(offsetof(script_data_interface, values) == 16);
static_assert(offsetof(script_data_interface, custom_list) == 48);
static_assert(offsetof(script_data_interface, word_52) == 52);
static_assert(sizeof(script_data_interface) == 56);
static_assert(alignof(script_data_interface) == 8);

// The entity's script data interface, made empty when it has none.
script_data_interface* create_script_data_interface_on_demand(entity_base* e);
// The entity's script data interface, or null (nothing is made).
script_data_interface* entity_script_data(const entity_base* e);
