#pragma once
// The region table's search tree from a district's name hash to its index in
// the table. A node points at its key (the hash first, then the index) and at
// its two subtrees; hashes compare as unsigned numbers, smaller to the left.
// Nodes and keys come from a pool's own block while it has room and from the
// heap after that; freeing gives back only what the block does not hold.

#include <cstddef>
#include <cstdint>

struct region_tree_key {
  uint32_t name_hash;
  int16_t index;
  uint16_t pad;
};
static_assert(sizeof(region_tree_key) == 8);

struct region_tree_node {
  region_tree_key* key;
  region_tree_node* left;
  region_tree_node* right;
};
static_assert(sizeof(region_tree_node) == 12);

struct region_tree_pool {
  region_tree_node* nodes = nullptr;  // the block: capacity nodes, then capacity keys
  region_tree_key* keys = nullptr;
  uint32_t capacity = 0;
  uint32_t used = 0;   // block places handed out (never given back one by one)
  uint32_t count = 0;  // nodes in the tree
  bool holds(const void* p) const;
};

// The node whose key's hash is the key's, or null (also for a null node or key).
region_tree_node* region_tree_find(region_tree_node* node, const region_tree_key* key);
// Frees the subtree at *slot, left, right, then the node, without recursion
// (a tree built from sorted names is a list as deep as the table is long);
// each node takes one from the pool's count. *slot becomes null.
void region_tree_free(region_tree_pool& pool, region_tree_node** slot);
// Files hash -> index under *root; false (nothing filed) when the hash is
// there already: the first district of a name keeps it.
bool region_tree_insert(region_tree_pool& pool, region_tree_node** root, uint32_t name_hash, int16_t index);

// The tree with its pool, as the region table keeps it.
class region_name_tree {
 public:
  region_name_tree() = default;
  ~region_name_tree() { clear(); }
  region_name_tree(const region_name_tree&) = delete;
  region_name_tree& operator=(const region_name_tree&) = delete;

  // Replaces the tree with the names in order (the first of a name keeps
  // it), filed so that the tree is balanced whatever the order.
  void build(const uint32_t* name_hashes, uint32_t count);
  // Adds one name after the build; false when the name is there.
  bool insert(uint32_t name_hash, int16_t index) { return region_tree_insert(pool_, &root_, name_hash, index); }
  // The index of the name, or -1.
  int16_t find(uint32_t name_hash) const;
  void clear();

  uint32_t size() const { return pool_.count; }
  region_tree_node* root() const { return root_; }
  const region_tree_pool& pool() const { return pool_; }

 private:
  region_tree_pool pool_;
  region_tree_node* root_ = nullptr;
};

// The index in the world's region table of the district of that name, or -1
// (also without a table).
int16_t region_index_by_name(const char* name);
