/*
 * Finds which neighbourhood definition of a set lists a given region, and loads and releases the
 * sets that hold those definitions. Strip definitions match a region by the hash of a name, other
 * listings by the name's exact text. After loading, post_unmash flattens each set's region names
 * into a side index keyed by the set's address; the find functions search that index, or walk the
 * definitions themselves when the set has none. The index points into the set's own strings, so
 * release_members erases it before they go.
 */
#include "world/peds/spawn_tables/regions/neighborhood_info.h"

#include <emmintrin.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/strings/string_hash.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/packs/record_vector_unmash.h"
#include "world/peds/spawn_tables/tables/state_condition.h"

namespace {

// The region list of either listing kind (both lay it at offset 32).
const mash_string_list* region_names_of(const neighborhood_definition& d) {
  // The class hash picks the cast. A definition of neither class has no region list, so it can
  // never be an answer.
  const uint32_t hash = d.get_class_hash();
  if (hash == strip_neighborhood_definition::mash_class_hash)
    return &static_cast<const strip_neighborhood_definition&>(d).region_names;
  if (hash == district_neighborhood_definition::mash_class_hash)
    return &static_cast<const district_neighborhood_definition&>(d).region_names;
  return nullptr;
}

void unmash_region_names(mash_string_list& names, mash_info& info, void* owner, uint32_t section) {
  // The definition owns its list: its strings go with it.
  names.owns_elements = 1;
  names.unmash_count(info, owner, section);
  names.unmash(info, owner, section);
}

// A loaded set's region names in flat lists: per definition its kind and
// its run of words (a strip name's string_hash, any other name's length)
// and texts.
struct listing {
  // first and count select a run in both words and texts of the owning set_index. It is an offset
  // and not a pointer because those vectors can reallocate while the index is being built.
  const neighborhood_definition* definition;
  bool strip;
  uint32_t first;
  uint32_t count;
};
struct set_index {
  std::vector<listing> definitions;
  std::vector<listing> meta_definitions;
  // Runs parallel to texts: entry k of both belongs to the same name, and each push to one needs a
  // push to the other. The runs of definitions and meta_definitions share the two vectors.
  std::vector<uint32_t> words;
  std::vector<const char*> texts;
};

// Keyed by address, so an entry must be erased before its set's memory can be used for another
// set.
std::unordered_map<const neighborhood_set*, set_index>& set_indices() {
  static std::unordered_map<const neighborhood_set*, set_index> indices;
  return indices;
}

void index_definitions(set_index& x, std::vector<listing>& out, const mash_ptr_vector<neighborhood_definition>& list) {
  for (uint32_t i = 0; i < list.count; ++i) {
    const neighborhood_definition* d = list.data[i];
    if (d == nullptr) continue;
    listing l{d, d->is_strip(), static_cast<uint32_t>(x.words.size()), 0};
    if (const mash_string_list* names = region_names_of(*d); names != nullptr && names->data != nullptr) {
      for (uint32_t k = 0; k < names->count; ++k) {
        const mString* n = names->data[k];
        // Null names take no place in the run, so count can be smaller than the list's own count.
        if (n == nullptr) continue;
        x.words.push_back(l.strip ? compute_string_hash(n->c_str()) : static_cast<uint32_t>(n->length()));
        // Borrowed from the definition's string. The index has to be rebuilt if the names change
        // after this.
        x.texts.push_back(n->c_str());
        ++l.count;
      }
    }
    out.push_back(l);
  }
}

// Whether a run of words holds the word: four at a time, without an early
// exit (a run rarely holds it).
bool has_word(const uint32_t* w, uint32_t count, uint32_t word) {
  const __m128i key = _mm_set1_epi32(static_cast<int>(word));
  __m128i hits = _mm_setzero_si128();
  uint32_t k = 0;
  // Whole blocks of four only: with a count of 6 this covers words 0 to 3 and the loop below takes
  // 4 and 5. The unaligned load is needed because a run can start at any offset.
  for (; k + 4 <= count; k += 4)
    hits = _mm_or_si128(hits, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k)), key));
  // A matching lane is all ones, so any nonzero mask means that at least one word matched.
  bool any = _mm_movemask_epi8(hits) != 0;
  for (; k < count; ++k) any |= w[k] == word;
  return any;
}

// Must give the same answer as last_listing does through lists_region; a change to the matching
// rule belongs in both.
const neighborhood_definition* last_indexed(const set_index& x, const std::vector<listing>& list,
                                            const char* region_name, uint32_t strip_hash) {
  const uint32_t length = region_name != nullptr ? static_cast<uint32_t>(std::strlen(region_name)) : 0;
  const neighborhood_definition* result = nullptr;
  for (const listing& l : list) {
    // Without a region name only strips can still match, through the hash.
    if (!l.strip && region_name == nullptr) continue;
    // Most definitions list no name of the region's word: only a district
    // whose run has it goes on to the texts.
    const uint32_t* w = x.words.data() + l.first;
    // For a district this only filters by length. With "docks" the key is 5, and a run of 4, 5, 5
    // goes on to compare just the last two texts.
    if (!has_word(w, l.count, l.strip ? strip_hash : length)) continue;
    bool listed = l.strip;
    if (!listed) {
      const char* const* t = x.texts.data() + l.first;
      for (uint32_t k = 0; k < l.count && !listed; ++k)
        listed = w[k] == length && std::memcmp(t[k], region_name, length) == 0;
    }
    // There is no break: when several definitions list the region, the last one in the list wins.
    if (listed) result = l.definition;
  }
  return result;
}

// The slow path for a set without an index, which also lets the last match win.
const neighborhood_definition* last_listing(const mash_ptr_vector<neighborhood_definition>& list,
                                            const char* region_name, uint32_t strip_hash) {
  const neighborhood_definition* result = nullptr;
  for (uint32_t i = 0; i < list.count; ++i) {
    const neighborhood_definition* d = list.data[i];
    if (d != nullptr && d->lists_region(region_name, strip_hash)) result = d;
  }
  return result;
}

// As a polymorphic vector clears: owned definitions released from the last
// to the first (in place) or deleted, the slots freed unless in the block.
void clear_definitions(mash_ptr_vector<neighborhood_definition>& v) {
  // Set first so that clear() treats the definitions as owned and releases them along with the
  // slots.
  v.owns_elements = 1;
  v.clear();
}

}  // namespace

void bind_neighborhood_mash_classes() {
  mash_bind_class<neighborhood_definition>();
  mash_bind_class<strip_neighborhood_definition>();
  mash_bind_class<district_neighborhood_definition>();
}

// ---- definitions ----

void neighborhood_definition::unmash(mash_info& info, void* owner, uint32_t section) {
  name.unmash(info, this, section);
}
void neighborhood_definition::post_unmash() { name.count_instance(); }
void neighborhood_definition::release_members() { name.finalize(); }

bool neighborhood_definition::lists_region(const char* region_name, uint32_t region_strip_hash) const {
  const mash_string_list* names = region_names_of(*this);
  if (names == nullptr || names->data == nullptr) return false;
  if (is_strip()) {
    for (uint32_t i = 0; i < names->count; ++i) {
      const mString* n = names->data[i];
      // Equal hashes are enough here; the text of a strip name is never compared.
      if (n != nullptr && compute_string_hash(n->c_str()) == region_strip_hash) return true;
    }
    return false;
  }
  if (region_name == nullptr) return false;
  const size_t length = std::strlen(region_name);
  for (uint32_t i = 0; i < names->count; ++i) {
    const mString* n = names->data[i];
    // The length test keeps a prefix such as "dock" from matching "docks" and bounds the memcmp.
    if (n != nullptr && static_cast<size_t>(n->length()) == length &&
        std::memcmp(n->c_str(), region_name, length) == 0)
      return true;
  }
  return false;
}

void strip_neighborhood_definition::unmash(mash_info& info, void* owner, uint32_t section) {
  neighborhood_definition::unmash(info, owner, section);
  unmash_region_names(region_names, info, this, section);
}
void strip_neighborhood_definition::release_members() {
  // The region names go before the definition's own name, the reverse of the loading order.
  region_names.clear();
  neighborhood_definition::release_members();
}

void district_neighborhood_definition::unmash(mash_info& info, void* owner, uint32_t section) {
  neighborhood_definition::unmash(info, owner, section);
  unmash_region_names(region_names, info, this, section);
}
void district_neighborhood_definition::release_members() {
  region_names.clear();
  neighborhood_definition::release_members();
}

// ---- sets ----

void neighborhood_set::unmash(mash_info& info, void* owner, uint32_t section) {
  name.unmash(info, this, section);
  second_name.unmash(info, this, section);
  meta_definitions.owns_elements = 1;
  meta_definitions.unmash_count(info, this, section);
  meta_definitions.unmash(info, this, section);
  definitions.owns_elements = 1;
  definitions.unmash_count(info, this, section);
  definitions.unmash(info, this, section);
  // Nulled before the early return, so a load that has already failed leaves no stale pointer for
  // holds() or release_members to follow.
  condition = nullptr;
  if (!info.ok()) return;
  if (!unmash_optional_condition(info, this, section, &condition)) condition = nullptr;
}

// A set without a condition always holds.
bool neighborhood_set::holds() const { return condition == nullptr || condition->evaluate(); }

// Does not look at the set's condition; whether the set applies is a separate question for
// holds(). A null set, or a region that no definition lists, gives null.
const neighborhood_definition* neighborhood_set_find_neighborhood(const neighborhood_set* set, const char* region_name,
                                                                  uint32_t region_strip_hash) {
  if (set == nullptr) return nullptr;
  const auto& indices = set_indices();
  if (auto at = indices.find(set); at != indices.end())
    return last_indexed(at->second, at->second.definitions, region_name, region_strip_hash);
  return last_listing(set->definitions, region_name, region_strip_hash);
}

const neighborhood_definition* neighborhood_set_find_meta_neighborhood(const neighborhood_set* set,
                                                                       const char* region_name,
                                                                       uint32_t region_strip_hash) {
  if (set == nullptr) return nullptr;
  const auto& indices = set_indices();
  // The same index entry as for the plain definitions, but with the runs of the meta list.
  if (auto at = indices.find(set); at != indices.end())
    return last_indexed(at->second, at->second.meta_definitions, region_name, region_strip_hash);
  return last_listing(set->meta_definitions, region_name, region_strip_hash);
}

// ---- the resource ----

void neighborhood_interface::unmash(mash_info& info, void* owner, uint32_t section) {
  sets.owns_elements = 1;
  unmash_record_vector(sets, info, section, 4, [&](neighborhood_set& set) { set.unmash(info, &set, section); });
}

// Has to follow unmash, since the index takes the address and length of strings that must already
// be in their final place.
void neighborhood_interface::post_unmash() {
  name_word = 0;
  for (uint32_t i = 0; i < sets.count; ++i) {
    neighborhood_set* set = sets.data[i];
    if (set == nullptr) continue;
    set->name.count_instance();
    set->second_name.count_instance();
    set->meta_definitions.post_unmash_elements();
    set->definitions.post_unmash_elements();
    if (set->condition != nullptr) set->condition->count_strings();
    set_index& x = set_indices()[set];
    // Emptied first in case this address already has an entry, which would otherwise keep its old
    // runs and text pointers.
    x = set_index{};
    // The two calls append to the same words and texts; each listing's first keeps the runs apart.
    // If the definitions fill 7 words, the meta runs start at 7.
    index_definitions(x, x.definitions, set->definitions);
    index_definitions(x, x.meta_definitions, set->meta_definitions);
  }
}

void neighborhood_interface::release_members() {
  mash_record_vector<neighborhood_set>& v = sets;
  if (v.data != nullptr && v.owns_elements) {
    // Works from the last set to the first and lowers the count after each, so the vector never
    // counts a set that has been released.
    while (v.count > 0) {
      neighborhood_set* set = v.data[v.count - 1];
      if (set != nullptr) {
        // Done before either branch, as both destroy the strings the index points to.
        set_indices().erase(set);
        // A set inside the loaded block only has its members released, because its memory belongs
        // to the block. One outside it is also destroyed and given back to the heap.
        if (mash_lies_in_place(&v, v.in_place_extent, set)) {
          set->name.finalize();
          set->second_name.finalize();
          clear_definitions(set->meta_definitions);
          clear_definitions(set->definitions);
          if (set->condition != nullptr) set->condition->release();
          set->condition = nullptr;
        } else {
          // A set made at run time owns everything it points to.
          clear_definitions(set->definitions);
          clear_definitions(set->meta_definitions);
          set->second_name.~mString();
          set->name.~mString();
          mash_heap_free(set);
        }
      }
      v.data[v.count - 1] = nullptr;
      --v.count;
    }
  }
  // The slot array follows the same rule and is freed only when it lies outside the block.
  if (v.data != nullptr && !mash_lies_in_place(&v, v.in_place_extent, v.data)) mash_heap_free(v.data);
  // Cleared only now because the in-place tests above read it. With data null as well, a second
  // release finds nothing to do.
  v.in_place_extent = 0;
  v.count = 0;
  v.data = nullptr;
  v.capacity = 0;
}

void install_neighborhood_resource_handler() {
  resource_handler_table_set(neighborhood_interface_resource_type,
                             &make_resource_handler<mashable_resource_handler<neighborhood_interface>>);
}
