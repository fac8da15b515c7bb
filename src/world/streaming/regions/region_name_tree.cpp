/*
 * Keeps a binary search tree from name hash to table index, laid out in one block when it is built
 * in bulk. build() clears the old tree, sorts and dedupes the hashes, sizes the block and files
 * the entries through region_tree_insert, which uses up the block before it turns to the heap. The
 * pool's address range is the sole record of where a node came from, so region_tree_free must run
 * while the block is still alive.
 */
#include "world/streaming/regions/region_name_tree.h"

#include <algorithm>
#include <vector>

#include "core/strings/string_hash.h"
#include "world/streaming/regions/region.h"

// Tests the address against nodes up to keys + capacity, which spans both arrays because the keys
// directly follow the nodes.
bool region_tree_pool::holds(const void* p) const {
  if (nodes == nullptr) return false;
  const auto* at = static_cast<const uint8_t*>(p);
  const auto* first = reinterpret_cast<const uint8_t*>(nodes);
  const auto* end = reinterpret_cast<const uint8_t*>(keys + capacity);
  return at >= first && at < end;
}

region_tree_node* region_tree_find(region_tree_node* node, const region_tree_key* key) {
  if (key == nullptr) return nullptr;
  const uint32_t wanted = key->name_hash;
  while (node != nullptr) {
    const uint32_t here = node->key->name_hash;
    if (wanted == here) return node;
    node = wanted < here ? node->left : node->right;
  }
  return nullptr;
}

void region_tree_free(region_tree_pool& pool, region_tree_node** slot) {
  if (slot == nullptr || *slot == nullptr) return;
  // Post-order with an explicit stack: a node goes once both subtrees have.
  std::vector<region_tree_node*> stack;
  // Tells the way back up from the way down: without it a node would enter its right subtree again
  // after that was freed.
  region_tree_node* last_freed = nullptr;
  region_tree_node* node = *slot;
  *slot = nullptr;
  while (node != nullptr || !stack.empty()) {
    if (node != nullptr) {
      stack.push_back(node);
      node = node->left;
      continue;
    }
    region_tree_node* top = stack.back();
    if (top->right != nullptr && top->right != last_freed) {
      node = top->right;
      continue;
    }
    stack.pop_back();
    if (!pool.holds(top->key)) delete top->key;
    if (!pool.holds(top)) delete top;
    // Stops at zero, so freeing nodes that were never counted cannot wrap it.
    if (pool.count > 0) --pool.count;
    last_freed = top;
  }
}

bool region_tree_insert(region_tree_pool& pool, region_tree_node** root, uint32_t name_hash, int16_t index) {
  // Points at a link rather than a node, so an empty tree and a missing child are filled by the
  // same write.
  region_tree_node** slot = root;
  while (*slot != nullptr) {
    const uint32_t here = (*slot)->key->name_hash;
    if (name_hash == here) return false;
    slot = name_hash < here ? &(*slot)->left : &(*slot)->right;
  }
  region_tree_node* node;
  region_tree_key* key;
  if (pool.used < pool.capacity) {
    node = &pool.nodes[pool.used];
    key = &pool.keys[pool.used];
    ++pool.used;
  } else {
    node = new region_tree_node;
    key = new region_tree_key;
  }
  *key = {name_hash, index, 0};
  *node = {key, nullptr, nullptr};
  *slot = node;
  ++pool.count;
  return true;
}

void region_name_tree::build(const uint32_t* name_hashes, uint32_t count) {
  clear();
  struct entry {
    uint32_t hash;
    int16_t index;
  };
  std::vector<entry> sorted;
  sorted.reserve(count);
  for (uint32_t i = 0; i < count; ++i) sorted.push_back({name_hashes[i], static_cast<int16_t>(i)});
  // Stable: of two districts of one name the first stays in front and keeps it.
  std::stable_sort(sorted.begin(), sorted.end(), [](const entry& a, const entry& b) { return a.hash < b.hash; });
  // Keeps the front one of each run: hashes 50, 20, 50 sort to 20 (index 1), 50 (0), 50 (2), and
  // the last is dropped.
  sorted.erase(std::unique(sorted.begin(), sorted.end(), [](const entry& a, const entry& b) { return a.hash == b.hash; }),
               sorted.end());
  const uint32_t n = static_cast<uint32_t>(sorted.size());
  if (n == 0) return;
  // One block: the nodes, then the keys.
  auto* block = static_cast<uint8_t*>(::operator new(n * (sizeof(region_tree_node) + sizeof(region_tree_key))));
  pool_.nodes = reinterpret_cast<region_tree_node*>(block);
  pool_.keys = reinterpret_cast<region_tree_key*>(block + n * sizeof(region_tree_node));
  pool_.capacity = n;
  // Middles first, ranges from a work list: each insert lands at the bottom
  // of a balanced tree.
  std::vector<std::pair<uint32_t, uint32_t>> ranges{{0, n}};
  for (size_t i = 0; i < ranges.size(); ++i) {
    // A copy, not a reference: the push_backs below may move the vector's storage. With three
    // entries, {0, 3} files place 1, then {0, 1} and {2, 3} file places 0 and 2.
    const auto [lo, hi] = ranges[i];
    if (lo >= hi) continue;
    const uint32_t mid = lo + (hi - lo) / 2;
    region_tree_insert(pool_, &root_, sorted[mid].hash, sorted[mid].index);
    ranges.push_back({lo, mid});
    ranges.push_back({mid + 1, hi});
  }
}

int16_t region_name_tree::find(uint32_t name_hash) const {
  const region_tree_key key{name_hash, 0, 0};
  const region_tree_node* node = region_tree_find(root_, &key);
  return node != nullptr ? node->key->index : int16_t{-1};
}

void region_name_tree::clear() {
  // The nodes are walked before their block goes; the reset pool has no capacity, so a later
  // insert takes from the heap.
  region_tree_free(pool_, &root_);
  ::operator delete(pool_.nodes);
  pool_ = region_tree_pool{};
}

int16_t region_index_by_name(const char* name) {
  const region_table* table = world_region_table();
  if (table == nullptr || name == nullptr) return -1;
  return table->name_tree.find(compute_string_hash(name));
}
