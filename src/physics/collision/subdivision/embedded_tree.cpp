/*
 * Turns a subdivision tree carried inside a mashed resource from offsets into addresses, then
 * serves its header and leaves. Unmashing checks the parts while their words are still offsets and
 * adds the block's address only afterwards; a refused tree becomes an empty one. fixed_at then
 * holds the record's own address, and the readers compare it, so a record not yet fixed up, or
 * copied elsewhere, reads as empty. Post-load clears the leaves' user words, so binding owners has
 * to come after it.
 */
#include "physics/collision/subdivision/embedded_tree.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/debug/debug.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "resources/mash/mash_info.h"

namespace {

// Addresses replace offsets in the same 32-bit words, so both conversions need pointers that fit
// in 32 bits.
uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint8_t* pointer_of(uint32_t word) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(word)); }

// Subtracting after the first comparison avoids a sum that could wrap: offset 90 with 20 bytes in
// 100 fails because 20 > 10.
bool within(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

// The box leaves of the leaf array: each a box kind lying whole in the
// parts, none overlapping another, the tree header, the node array or the
// array itself (binding writes the leaves' user words after the check).
// Their offsets, sorted, into `listed`.
const char* check_leaves(const uint8_t* block, uint32_t size, const embedded_subdivision_tree& t,
                         const subdivision_tree_header* h, std::vector<uint64_t>& listed) {
  if (t.leaf_count == 0) return nullptr;
  if (t.leaves % 4 != 0 || !within(t.leaves, uint64_t{4} * t.leaf_count, size))
    return "its leaf array runs past its parts";
  std::vector<std::pair<uint64_t, uint64_t>> spans;  // [from, to)
  spans.reserve(t.leaf_count + 3);
  spans.push_back({t.leaves, uint64_t{t.leaves} + 4ull * t.leaf_count});
  // The header has not been checked yet; its offsets are only compared as 64-bit numbers here, not
  // followed.
  if (h != nullptr) {
    spans.push_back({t.tree, uint64_t{t.tree} + sizeof(subdivision_tree_header)});
    if (h->root != 0) spans.push_back({h->node_array_offset, uint64_t{h->node_array_offset} + uint32_t(h->tree_size)});
  }
  const size_t fixed = spans.size();
  for (uint32_t i = 0; i < t.leaf_count; ++i) {
    uint32_t at;
    std::memcpy(&at, block + t.leaves + 4 * i, 4);
    // One byte is enough at first, because the kind must be read before the record's length is
    // known.
    if (at % 4 != 0 || !within(at, 1, size)) return "a listed leaf lies outside its parts";
    const uint32_t bytes = leaf_node_box_bytes(block[at] & 0x7F);
    if (bytes == 0) return "a listed leaf is not a box";
    if (!within(at, bytes, size)) return "a listed leaf runs past its parts";
    spans.push_back({at, uint64_t{at} + bytes});
  }
  // Only the leaf spans are sorted. Overlaps then show between neighbours, a leaf listed twice
  // included, and listed comes out ascending, as the binary search in is_listed needs.
  std::sort(spans.begin() + static_cast<std::ptrdiff_t>(fixed), spans.end());
  for (size_t i = fixed; i < spans.size(); ++i) {
    if (i + 1 < spans.size() && spans[i + 1].first < spans[i].second) return "two listed leaves overlap";
    // The spans are half-open, so a leaf may begin exactly where a tree part ends.
    for (size_t k = 0; k < fixed; ++k)
      if (spans[i].first < spans[k].second && spans[k].first < spans[i].second)
        return "a listed leaf overlaps the tree";
    listed.push_back(spans[i].first);
  }
  return nullptr;
}

// The tree may file only listed leaves: those are the ones checked whole,
// and the walks write stamps into whatever the tree files.
bool is_listed(const void* context, uint64_t reference) {
  const auto* listed = static_cast<const std::vector<uint64_t>*>(context);
  return std::binary_search(listed->begin(), listed->end(), reference);
}

const char* check_parts(const uint8_t* block, uint32_t size, const embedded_subdivision_tree& t) {
  subdivision_tree_header h{};
  if (t.tree != 0) {
    if (t.tree % 4 != 0 || !within(t.tree, sizeof h, size)) return "its tree header lies outside its parts";
    std::memcpy(&h, block + t.tree, sizeof h);
  }
  std::vector<uint64_t> listed;
  // The leaves go first because the tree check consults their list. With no leaves the list is
  // empty and is_listed refuses every reference.
  if (const char* why = check_leaves(block, size, t, t.tree != 0 ? &h : nullptr, listed)) return why;
  if (t.tree == 0) return nullptr;
  const subdivision_tree_leaf_check only_listed{is_listed, &listed};
  const char* why = nullptr;
  return subdivision_tree_check(block, size, t.tree, h, 0, &only_listed, why) ? nullptr : why;
}

void clear(embedded_subdivision_tree& t) {
  t.fixed_at = 0;
  t.tree = 0;
  t.parts_bytes = 0;
  t.leaf_count = 0;
  t.leaves = 0;
}

}  // namespace

void embedded_subdivision_tree_unmash(embedded_subdivision_tree& t, mash_info& info, uint32_t section,
                                      const char* owner_name) {
  uint8_t* block = nullptr;
  if (t.parts_bytes != 0) {
    block = info.take(section, 16, t.parts_bytes);
    if (block == nullptr) {  // the stream has reported the overrun; the load stops
      clear(t);
      return;
    }
  }
  const char* why = nullptr;
  if (t.fixed_at != 0)
    why = "its state word is damaged";
  else if (block == nullptr && (t.tree != 0 || t.leaf_count != 0))
    why = "it names parts it does not carry";
  else if (block != nullptr)
    why = check_parts(block, t.parts_bytes, t);
  if (why != nullptr) {
    // Reported before clear, which would zero the sizes printed here.
    debug_printf("%s: its subdivision tree (%u bytes, %u leaves) is refused: %s\n",
                 owner_name != nullptr ? owner_name : "embedded tree", t.parts_bytes, t.leaf_count, why);
    clear(t);
    // Marks the emptied record as fixed up, so it reads as a valid tree with no header and no
    // leaves.
    t.fixed_at = address_of(&t);
    return;
  }
  // Without parts the base is 0, but the checks above then guarantee that both tree and leaf_count
  // are 0 and nothing is moved.
  const uint32_t base = address_of(block);
  if (t.tree != 0) {
    auto* h = reinterpret_cast<subdivision_tree_header*>(block + t.tree);
    // A root of 0 means an empty tree and must stay 0, since embedded_subdivision_tree_header
    // tests it after the fix-up.
    if (h->root != 0) {
      h->root += base;
      h->node_base += base;
      h->leaf_base += base;
    }
    t.tree += base;
  }
  if (t.leaf_count != 0) {
    auto* entries = reinterpret_cast<uint32_t*>(block + t.leaves);
    for (uint32_t i = 0; i < t.leaf_count; ++i) entries[i] += base;
    t.leaves += base;
  }
  t.fixed_at = address_of(&t);
}

void embedded_subdivision_tree_post_load(embedded_subdivision_tree& t) {
  for (uint32_t i = 0; i < subdivision_leaf_count(t); ++i) {
    uint8_t* leaf = static_cast<uint8_t*>(subdivision_leaf_at(t, i));
    std::memset(leaf + 4, 0, 16);  // the six visit stamps and the user word
  }
}

// Frees nothing: the parts lie in the block taken from the mash. Zeroing the words is enough to
// make the readers report an empty tree.
void embedded_subdivision_tree_release(embedded_subdivision_tree& t) { clear(t); }

const subdivision_tree_header* embedded_subdivision_tree_header(const embedded_subdivision_tree& t) {
  if (t.fixed_at != address_of(&t) || t.tree == 0) return nullptr;
  const auto* h = reinterpret_cast<const subdivision_tree_header*>(pointer_of(t.tree));
  return h->root != 0 ? h : nullptr;
}

uint32_t subdivision_leaf_count(const embedded_subdivision_tree& t) {
  return t.fixed_at == address_of(&t) ? t.leaf_count : 0;
}

void* subdivision_leaf_at(const embedded_subdivision_tree& t, uint32_t index) {
  if (index >= subdivision_leaf_count(t)) return nullptr;
  uint32_t at;
  std::memcpy(&at, pointer_of(t.leaves) + 4 * index, 4);
  return pointer_of(at);
}

// Overwrites the user word at byte 16 with the owner's address, replacing any earlier owner. An
// index past the end gives null and writes nothing.
void* subdivision_leaf_bind(const embedded_subdivision_tree& t, uint32_t index, void* owner_record) {
  uint8_t* leaf = static_cast<uint8_t*>(subdivision_leaf_at(t, index));
  if (leaf == nullptr) return nullptr;
  const uint32_t word = address_of(owner_record);
  std::memcpy(leaf + 16, &word, 4);
  return leaf;
}

void environment_box_tree_query_point(const embedded_subdivision_tree& t, const vector3d& point,
                                      subdivision_visitor& visitor) {
  // The point is passed as a box whose two corners coincide; an empty or refused tree makes no
  // query.
  if (const subdivision_tree_header* h = embedded_subdivision_tree_header(t)) subdivision_query_box(point, point, h, visitor);
}
