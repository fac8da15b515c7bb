#pragma once
// Height-balanced search tree keyed by a 32-bit name hash, loadable in place:
// the effect libraries index their effects with it and every effect indexes
// its time axes with it. Loaded nodes and entries lie in the pack's bytes and
// are linked where they lie; nodes added at run time are heap blocks. A key
// that is already present is refused, so the first entry of a name wins.

#include <cstddef>
#include <cstdint>

struct mash_avl_entry {
  uint32_t key;  // string_hash value of the name
  void* object;
};
static_assert(sizeof(mash_avl_entry) == 8);

struct mash_avl_node {
  mash_avl_entry* entry;
  mash_avl_node* left;
  mash_avl_node* right;
  mash_avl_node* parent;
  int8_t height;  // a leaf is 0; a missing child counts as -1
  uint8_t pad[3];
};
static_assert(sizeof(mash_avl_node) == 20);

// The balancing steps of the tree, also used by the ordered indexes built
// over these nodes. Left: the link's right child moves up into the link, the
// old root takes the child's left subtree, and both heights are recomputed
// (an empty subtree -1); the link's right child must exist. Right-left: the
// right child is first rotated to the right (the mirror step), then the link
// to the left.
void avl_rotate_left(mash_avl_node*& link);
void avl_rotate_right_left(mash_avl_node*& link);

struct mash_avl_map {
  uint32_t in_place_extent;  // bytes from the map to the end of its loaded data; 0 when built at run time
  uint32_t count;            // linked nodes
  mash_avl_node* root;
  uint8_t owns;  // the entries' objects are released when the map is dismantled
  uint8_t pad[3];

  // Links a node (its entry set) into the tree. False, and the node left
  // unlinked, when its key is already present.
  bool insert(mash_avl_node* node);
  // A heap node and entry for (key, object), linked. False when the key is
  // present (nothing is kept) or the blocks could not be had.
  bool insert_new(uint32_t key, void* object);

  mash_avl_node* find_node(uint32_t key) const;
  // The object of the key, or null.
  void* find(uint32_t key) const {
    const mash_avl_node* n = find_node(key);
    return n != nullptr ? n->entry->object : nullptr;
  }

  // In key order: the first node, then each node's successor (null at the end).
  mash_avl_node* first() const;
  static mash_avl_node* next(const mash_avl_node* node);

  // Longest root-to-leaf path in nodes (0 for an empty tree).
  int32_t depth() const;

  bool lies_in_place(const void* p) const;

  // Takes the tree apart bottom-up. With `owns`, each entry's object goes to
  // release (in_place: the entry lies in the loaded data). Heap nodes and
  // entries are freed, in-place ones unlinked; count and root become 0.
  void dismantle(void (*release)(mash_avl_entry* entry, bool in_place) = nullptr);
};
static_assert(sizeof(mash_avl_map) == 16);
static_assert(offsetof(mash_avl_map, root) == 8);
static_assert(offsetof(mash_avl_map, owns) == 12);
