// entity_base_interface: the base of the interfaces whose owner may be any
// entity_base (owner level 1). Abstract: it has a class hash but no class
// table of its own.
#pragma once

#include "entity/interface_tables/generic_interface.h"

class entity_base_interface : public generic_interface {
 public:
  using mash_base_class = generic_interface;
  static constexpr const char* mash_class_name = "entity_base_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("entity_base_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<generic_interface>(hash); }

  entity_base_interface() = default;
  explicit entity_base_interface(mash_in_place_t t) : generic_interface(t) {}

  uint32_t get_owner_level() const override { return 1; }
};
static_assert(sizeof(entity_base_interface) == 12);
