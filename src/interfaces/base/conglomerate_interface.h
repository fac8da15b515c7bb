// conglomerate_interface: the base of the interfaces whose owner must be at least an
// conglomerate (owner level 4). Abstract: it has a class hash but no class table of
// its own. A class that gives no name of its own answers "conglomerate".
#pragma once

#include "entity/interface_tables/generic_interface.h"

class conglomerate_interface : public generic_interface {
 public:
  using mash_base_class = generic_interface;
  static constexpr const char* mash_class_name = "conglomerate_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("conglomerate_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<generic_interface>(hash); }

  conglomerate_interface() = default;
  explicit conglomerate_interface(mash_in_place_t t) : generic_interface(t) {}

  const char* get_name() const override { return "conglomerate"; }
  uint32_t get_owner_level() const override { return 4; }
};
static_assert(sizeof(conglomerate_interface) == 12);
