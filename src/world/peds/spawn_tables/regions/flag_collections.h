#pragma once
// Named lists of entity flags. A pack of entities that the region pack
// manager brings in is described by one of them (the second name of its
// record), and a scripted spawn item lists those it requires of its packs.
// A meta collection names other collections instead of flags: it is met
// when any one of them is.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/strings/mstring.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_string_array.h"

class flag_collection_base : public mash_virtual_base {
  MASH_CLASS_GLUE(flag_collection_base, "flag_collection_base", mash_virtual_base)

 public:
  flag_collection_base() : name() {}
  explicit flag_collection_base(mash_in_place_t t) : mash_virtual_base(t), name(mString::in_place_tag{}) {}

  // Loading counts the name as live; releasing uncounts it.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  virtual bool is_meta() const { return false; }

  mString name;
};

// Names other collections; never stores what it spawns.
class meta_entity_flag_collection : public flag_collection_base {
  MASH_CLASS_GLUE(meta_entity_flag_collection, "meta_entity_flag_collection", flag_collection_base)

 public:
  meta_entity_flag_collection() : flags{} {}
  explicit meta_entity_flag_collection(mash_in_place_t t) : flag_collection_base(t) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  bool is_meta() const override { return true; }

  mash_string_list flags;  // names of flag collections
};

class entity_flag_collection : public flag_collection_base {
  MASH_CLASS_GLUE(entity_flag_collection, "entity_flag_collection", flag_collection_base)

 public:
  entity_flag_collection() : flags{}, store(0), pad_37_{} {}
  explicit entity_flag_collection(mash_in_place_t t) : flag_collection_base(t) {}

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;

  mash_string_list flags;
  // A live item keeps every entity it makes under this collection as a
  // stored entity.
  uint8_t store;
  uint8_t pad_37_[3];
};

// The loaded flag collections by name (exact, case-sensitive). The spawn
// table selection owns one; it holds pointers into loaded resources and
// owns nothing. The selection fills it from the loaded global spawn table's
// flag collections, and the table's release empties it.
struct flag_collection_registry {
  std::map<std::string, flag_collection_base*, std::less<>> by_name;

  // A later collection of a name replaces an earlier one.
  void add(flag_collection_base* c) {
    if (c != nullptr) by_name.insert_or_assign(std::string(c->name.c_str(), static_cast<size_t>(c->name.length())), c);
  }
  flag_collection_base* find(const char* name) const {
    if (name == nullptr) return nullptr;
    auto it = by_name.find(std::string_view(name));
    return it != by_name.end() ? it->second : nullptr;
  }
  void clear() { by_name.clear(); }
};

// Whether the entities a pack's collection describes meet a required
// collection. A plain requirement is met when every flag it lists is among
// the pack's flags (so one that lists none is never met). A meta
// requirement is met when any collection it names, looked up in the
// registry, is; names the registry lacks are skipped, and a collection
// already being asked about on the way down is not asked again, so data
// whose meta collections name each other still ends.
bool flag_collection_satisfied(const flag_collection_registry& registry, const flag_collection_base* required,
                               const flag_collection_base* pack);

// One record of the region pack manager's selected pack lists as the flag
// matching sees it: the name of the flag collection that describes the
// pack's entities (its second name) and its slot of pack partition 3 (-1
// the common space, -2 not placed).
struct flag_pack_source {
  const char* flag_collection_name;
  int32_t slot;
};

// The records that meet one requirement, by index into the sources.
struct flag_pack_match {
  const mString* requirement;
  std::vector<uint32_t> sources;
};

// For each required collection name in order, the sources (in their order)
// whose collection meets it; a requirement met by none adds no group. The
// answer is the slot the item's script pack is asked for: -2, replaced by
// each gathered source's slot that is greater or that is -1, so a pack in
// the common space wins over an earlier region slot and a later region
// slot over the common space. The region pack manager runs it over its
// pack-list records (region_pack_manager::collect_flag_packs).
int32_t collect_flag_packs(const flag_collection_registry& registry, const mash_string_list& requirements,
                           const flag_pack_source* sources, uint32_t source_count,
                           std::vector<flag_pack_match>* groups);

// Binds the flag collection classes to the class registry (before it is filled).
void bind_flag_collection_mash_classes();
