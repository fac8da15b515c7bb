#pragma once
// The neighbourhoods as they load: the "neighborhoods" resource (type 63,
// JSON_NEIGHBORHOODINFO) holds an ordered list of neighbourhood sets; each
// set has a condition (the set holds when it is absent) and two ordered lists
// of named definitions, each naming the regions that belong to it. The
// region spawn manager picks the last set that holds and, within it, the
// last definition that lists the hero's region.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_string_array.h"
#include "resources/packs/pack_format.h"

struct mash_info;
struct state_condition;

// ---- definitions ----

// A named neighbourhood with its centre (what the scripts ask for); the
// plain class lists no region.
class neighborhood_definition : public mash_virtual_base {
  MASH_CLASS_GLUE(neighborhood_definition, "neighborhood_definition", mash_virtual_base)

 public:
  neighborhood_definition() : name(), value(0), center(0.0f, 0.0f, 0.0f) {}
  explicit neighborhood_definition(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  virtual bool is_strip() const { return false; }
  // Whether the definition names the region: a strip definition by the
  // string_hash of a listed name against the region's strip hash, any other
  // kind by a listed name equal to the region's name text (byte for byte).
  bool lists_region(const char* region_name, uint32_t region_strip_hash) const;

  mString name;
  uint32_t value;   // loaded as stored; read by nothing here
  vector3d center;  // loaded as stored
};
static_assert(sizeof(neighborhood_definition) == 32);
static_assert(offsetof(neighborhood_definition, name) == 4);
static_assert(offsetof(neighborhood_definition, value) == 16);
static_assert(offsetof(neighborhood_definition, center) == 20);

// The two kinds that name regions share their list and its handling.
class strip_neighborhood_definition : public neighborhood_definition {
  MASH_CLASS_GLUE(strip_neighborhood_definition, "strip_neighborhood_definition", neighborhood_definition)

 public:
  strip_neighborhood_definition() : region_names{} {}
  explicit strip_neighborhood_definition(mash_in_place_t t) : neighborhood_definition(t) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  bool is_strip() const override { return true; }

  mash_string_list region_names;
};
static_assert(sizeof(strip_neighborhood_definition) == 52);
static_assert(offsetof(strip_neighborhood_definition, region_names) == 32);

class district_neighborhood_definition : public neighborhood_definition {
  MASH_CLASS_GLUE(district_neighborhood_definition, "district_neighborhood_definition", neighborhood_definition)

 public:
  district_neighborhood_definition() : region_names{} {}
  explicit district_neighborhood_definition(mash_in_place_t t) : neighborhood_definition(t) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;

  mash_string_list region_names;
};
static_assert(sizeof(district_neighborhood_definition) == 52);
static_assert(offsetof(district_neighborhood_definition, region_names) == 32);

// The definition classes join the class registry (with the spawn records).
void bind_neighborhood_mash_classes();

// ---- sets ----

// One set, 84 bytes as stored (a plain record: no class word).
struct neighborhood_set {
  mString name;
  uint8_t stored_12[16];  // loaded as stored; read by nothing here
  mString second_name;
  mash_ptr_vector<neighborhood_definition> meta_definitions;
  mash_ptr_vector<neighborhood_definition> definitions;
  state_condition* condition;  // null: the set always holds

  // Both names, both definition lists, then the optional condition.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // The set's condition over the world state; a set without one holds.
  bool holds() const;
};
static_assert(sizeof(neighborhood_set) == 84);
static_assert(offsetof(neighborhood_set, second_name) == 28);
static_assert(offsetof(neighborhood_set, meta_definitions) == 40);
static_assert(offsetof(neighborhood_set, definitions) == 60);
static_assert(offsetof(neighborhood_set, condition) == 80);

// The last definition of the set's neighbourhood (or meta neighbourhood)
// list that names the region; null when none does.
const neighborhood_definition* neighborhood_set_find_neighborhood(const neighborhood_set* set, const char* region_name,
                                                                  uint32_t region_strip_hash);
const neighborhood_definition* neighborhood_set_find_meta_neighborhood(const neighborhood_set* set,
                                                                       const char* region_name,
                                                                       uint32_t region_strip_hash);

// ---- the resource ----

inline constexpr uint32_t neighborhood_interface_resource_type = 63;  // JSON_NEIGHBORHOODINFO

struct neighborhood_interface {
  uint32_t name_word;  // 0 after loading; the handler then writes the name
  mash_record_vector<neighborhood_set> sets;

  // The set vector (count, slots, then each 84-byte set at the next 4-byte
  // boundary with its own members behind it).
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Word 0 cleared; the sets' names counted, their definitions' and
  // conditions' after-load steps run. Each set's region names are then
  // indexed in flat lists (strip names by their string_hash, the others by
  // length and text), so that finding a region's neighbourhood walks words
  // rather than hashing each name again on every refresh.
  void post_unmash();
  // The sets from the last to the first; the vector left empty.
  void release_members();
};
static_assert(sizeof(neighborhood_interface) == 24);
static_assert(offsetof(neighborhood_interface, sets) == 4);

// The type 63 handler; the world's registration installs it.
void install_neighborhood_resource_handler();
