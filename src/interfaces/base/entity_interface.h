// entity_interface: the base of the interfaces whose owner must be at least an
// entity (owner level 2). Abstract: it has a class hash but no class table of
// its own. A class that gives no name of its own answers "entity".
#pragma once

#include "entity/interface_tables/generic_interface.h"

class entity_interface : public generic_interface {
 public:
  using mash_base_class = generic_interface;
  static constexpr const char* mash_class_name = "entity_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("entity_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<generic_interface>(hash); }

  entity_interface() = default;
  explicit entity_interface(mash_in_place_t t) : generic_interface(t) {}

  const char* get_name() const override { return "entity"; }
  uint32_t get_owner_level() const override { return 2; }
};
static_assert(sizeof(entity_interface) == 12);
