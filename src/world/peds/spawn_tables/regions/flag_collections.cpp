/*
 * Decides whether the flags that describe a pack meet a required collection, and gathers the packs
 * that meet a list of requirements. collect_flag_packs resolves names through the registry and
 * asks flag_collection_satisfied about each pairing, which hands the recursive satisfied an empty
 * path. Plain collections are compared flag by flag, while meta collections lead back through the
 * registry to the ones they name. The unmash and release methods load and drop the name and list
 * that this matching reads.
 */
#include "world/peds/spawn_tables/regions/flag_collections.h"

#include <cstring>
#include <vector>

namespace {

const mash_string_list* flags_of(const flag_collection_base* c) {
  if (c == nullptr) return nullptr;
  // The exact class hash has to match before the cast. A bare flag_collection_base has no list and
  // yields null, which satisfied treats as not met.
  if (c->get_class_hash() == entity_flag_collection::mash_class_hash)
    return &static_cast<const entity_flag_collection*>(c)->flags;
  if (c->get_class_hash() == meta_entity_flag_collection::mash_class_hash)
    return &static_cast<const meta_entity_flag_collection*>(c)->flags;
  return nullptr;
}

bool same_text(const mString& a, const mString& b) {
  return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), static_cast<size_t>(a.length())) == 0;
}

bool lists(const mash_string_list* l, const mString& flag) {
  if (l == nullptr) return false;
  for (uint32_t i = 0; i < l->count; ++i)
    if (l->data[i] != nullptr && same_text(*l->data[i], flag)) return true;
  return false;
}

bool satisfied(const flag_collection_registry& registry, const flag_collection_base* required,
               const flag_collection_base* pack, std::vector<const flag_collection_base*>& on_the_way) {
  const mash_string_list* wanted = flags_of(required);
  // Without the count test an empty plain requirement would pass the loop below untouched and be
  // met by any pack.
  if (wanted == nullptr || wanted->count == 0) return false;
  if (!required->is_meta()) {
    const mash_string_list* have = flags_of(pack);
    for (uint32_t i = 0; i < wanted->count; ++i)
      if (wanted->data[i] == nullptr || !lists(have, *wanted->data[i])) return false;
    return true;
  }
  // Holds only the meta collections between the first question and this one, not all those
  // visited. With cycle_a naming cycle_b and the reverse, the second cycle_a is found here and
  // skipped, so both answer false.
  on_the_way.push_back(required);
  for (uint32_t i = 0; i < wanted->count; ++i) {
    if (wanted->data[i] == nullptr) continue;
    const flag_collection_base* named = registry.find(wanted->data[i]->c_str());
    if (named == nullptr) continue;
    bool seen = false;
    for (const flag_collection_base* c : on_the_way) seen = seen || c == named;
    if (seen) continue;
    // Returns without popping: true goes straight up through all the callers, so nothing reads the
    // path again.
    if (satisfied(registry, named, pack, on_the_way)) return true;
  }
  // Taken off again so that a sibling branch may still ask about this collection.
  on_the_way.pop_back();
  return false;
}

}  // namespace

void flag_collection_base::unmash(mash_info& info, void* owner, uint32_t section) { name.unmash(info, this, section); }
void flag_collection_base::post_unmash() { name.count_instance(); }
void flag_collection_base::release_members() { name.finalize(); }

void meta_entity_flag_collection::unmash(mash_info& info, void* owner, uint32_t section) {
  flag_collection_base::unmash(info, owner, section);
  flags.unmash_count(info, this, section);
  flags.unmash(info, this, section);
}
void meta_entity_flag_collection::release_members() {
  // Releases in the reverse of the loading order: the list first, then the name held by the base.
  flags.clear();
  flag_collection_base::release_members();
}

void entity_flag_collection::unmash(mash_info& info, void* owner, uint32_t section) {
  flag_collection_base::unmash(info, owner, section);
  flags.unmash_count(info, this, section);
  flags.unmash(info, this, section);
}
void entity_flag_collection::release_members() {
  flags.clear();
  flag_collection_base::release_members();
}

bool flag_collection_satisfied(const flag_collection_registry& registry, const flag_collection_base* required,
                               const flag_collection_base* pack) {
  std::vector<const flag_collection_base*> on_the_way;
  return satisfied(registry, required, pack, on_the_way);
}

int32_t collect_flag_packs(const flag_collection_registry& registry, const mash_string_list& requirements,
                           const flag_pack_source* sources, uint32_t source_count,
                           std::vector<flag_pack_match>* groups) {
  // Runs on across all requirements and is not reset for each. Slots 3 then 1 give 3; 0 then -1
  // give -1; -1 then 0 give 0.
  int32_t slot = -2;
  for (uint32_t r = 0; r < requirements.count; ++r) {
    const mString* name = requirements.data[r];
    const flag_collection_base* required = name != nullptr ? registry.find(name->c_str()) : nullptr;
    flag_pack_match match{name, {}};
    for (uint32_t i = 0; required != nullptr && i < source_count; ++i) {
      // A name the registry lacks gives a null pack, which has no flags and so meets nothing.
      const flag_collection_base* pack = registry.find(sources[i].flag_collection_name);
      if (!flag_collection_satisfied(registry, required, pack)) continue;
      match.sources.push_back(i);
      if (sources[i].slot > slot || sources[i].slot == -1) slot = sources[i].slot;
    }
    // Groups are appended to what the caller passes in; with a null groups the slot is still
    // worked out. The match borrows the requirement's name, so the requirements must outlive it.
    if (!match.sources.empty() && groups != nullptr) groups->push_back(std::move(match));
  }
  return slot;
}

void bind_flag_collection_mash_classes() {
  mash_bind_class<flag_collection_base>();
  mash_bind_class<meta_entity_flag_collection>();
  mash_bind_class<entity_flag_collection>();
}
