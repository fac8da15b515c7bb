/*
 * Balances a binary search tree by recursion: insert_at descends to an empty link, and on the way
 * back each ancestor either refreshes its height or rotates when its sides differ by 2. Links
 * travel by reference, so a rotation rewrites the root or the parent's child field in place.
 * Rotations also keep the parent pointers right, which next and dismantle climb instead of keeping
 * a stack.
 */
#include "resources/mash/mash_avl_map.h"

#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_vector.h"

namespace {

int32_t height_of(const mash_avl_node* n) { return n != nullptr ? n->height : -1; }

void recompute(mash_avl_node* n) {
  const int32_t l = height_of(n->left);
  const int32_t r = height_of(n->right);
  n->height = static_cast<int8_t>(1 + (l > r ? l : r));
}

void rotate_right(mash_avl_node*& link);

}  // namespace

// The child moves up into the node's link; the node takes the child's inner
// subtree; then the node's height and the child's.
void avl_rotate_left(mash_avl_node*& link) {
  mash_avl_node* n = link;
  mash_avl_node* c = n->right;
  n->right = c->left;
  if (c->left != nullptr) c->left->parent = n;
  c->parent = n->parent;
  c->left = n;
  n->parent = c;
  link = c;
  // n now hangs below c, so its height has to be settled before c's is derived from it.
  recompute(n);
  recompute(c);
}

// For 10 with right child 30 and its left child 20, the first step makes the chain 10, 20, 30 and
// the second lifts 20 over both. The right child must have a left child.
void avl_rotate_right_left(mash_avl_node*& link) {
  rotate_right(link->right);
  avl_rotate_left(link);
}

namespace {

void rotate_right(mash_avl_node*& link) {
  mash_avl_node* n = link;
  mash_avl_node* c = n->left;
  n->left = c->right;
  if (c->right != nullptr) c->right->parent = n;
  c->parent = n->parent;
  c->right = n;
  n->parent = c;
  link = c;
  recompute(n);
  recompute(c);
}

bool insert_at(mash_avl_map& map, mash_avl_node*& link, mash_avl_node* parent, mash_avl_node* node) {
  if (link == nullptr) {
    node->parent = parent;
    node->left = nullptr;
    node->right = nullptr;
    node->height = 0;
    link = node;
    ++map.count;
    return true;
  }
  mash_avl_node* here = link;
  const uint32_t k = node->entry->key;
  const uint32_t key = here->entry->key;
  // A duplicate unwinds as false through every level, so no height, link or count changes.
  if (k == key) return false;
  if (k > key) {
    if (!insert_at(map, here->right, here, node)) return false;
    if (height_of(here->right) - height_of(here->left) == 2) {
      // Tells which side of the right child the key went to: inserting 10, 30, 20 leaves heights 1
      // and -1 below 10, and 20 is less than 30, so the inner grandchild needs the double
      // rotation.
      if (k <= here->right->entry->key) avl_rotate_right_left(link);
      else avl_rotate_left(link);
    } else {
      recompute(here);
    }
  } else {
    if (!insert_at(map, here->left, here, node)) return false;
    if (height_of(here->left) - height_of(here->right) == 2) {
      if (k >= here->left->entry->key) avl_rotate_left(here->left);
      rotate_right(link);
    } else {
      recompute(here);
    }
  }
  return true;
}

int32_t depth_of(const mash_avl_node* n) {
  if (n == nullptr) return 0;
  const int32_t l = depth_of(n->left);
  const int32_t r = depth_of(n->right);
  return 1 + (l > r ? l : r);
}

}  // namespace

bool mash_avl_map::insert(mash_avl_node* node) {
  if (node == nullptr || node->entry == nullptr) return false;
  return insert_at(*this, root, nullptr, node);
}

bool mash_avl_map::insert_new(uint32_t key, void* object) {
  // Looked up first, so a present key allocates nothing that would need freeing.
  if (find_node(key) != nullptr) return false;
  auto* entry = static_cast<mash_avl_entry*>(mash_heap_alloc(sizeof(mash_avl_entry)));
  auto* node = static_cast<mash_avl_node*>(mash_heap_alloc(sizeof(mash_avl_node)));
  if (entry == nullptr || node == nullptr) {
    mash_heap_free(entry);
    mash_heap_free(node);
    return false;
  }
  entry->key = key;
  entry->object = object;
  *node = mash_avl_node{entry, nullptr, nullptr, nullptr, 0, {0, 0, 0}};
  return insert(node);
}

mash_avl_node* mash_avl_map::find_node(uint32_t key) const {
  mash_avl_node* n = root;
  while (n != nullptr) {
    const uint32_t k = n->entry->key;
    if (k == key) return n;
    n = k > key ? n->left : n->right;
  }
  return nullptr;
}

mash_avl_node* mash_avl_map::first() const {
  mash_avl_node* n = root;
  if (n == nullptr) return nullptr;
  while (n->left != nullptr) n = n->left;
  return n;
}

mash_avl_node* mash_avl_map::next(const mash_avl_node* node) {
  if (node->right != nullptr) {
    mash_avl_node* n = node->right;
    while (n->left != nullptr) n = n->left;
    return n;
  }
  const mash_avl_node* n = node;
  mash_avl_node* p = n->parent;
  // Climbing out of a right subtree passes smaller keys only; the first ancestor reached from its
  // left is the successor. The walk ends at the root's null parent.
  while (p != nullptr && p->right == n) {
    n = p;
    p = p->parent;
  }
  return p;
}

int32_t mash_avl_map::depth() const { return depth_of(root); }

bool mash_avl_map::lies_in_place(const void* p) const {
  return in_place_extent != 0 && mash_lies_in_place(this, in_place_extent, p);
}

void mash_avl_map::dismantle(void (*release)(mash_avl_entry* entry, bool in_place)) {
  // Bottom-up without recursion: descend to a leaf, take it off its parent,
  // climb back.
  mash_avl_node* n = root;
  while (n != nullptr) {
    if (n->left != nullptr) {
      n = n->left;
      continue;
    }
    if (n->right != nullptr) {
      n = n->right;
      continue;
    }
    mash_avl_node* parent = n->parent;
    // With its links cleared the parent looks like a leaf once both sides are gone; otherwise the
    // loop would descend into the freed node again.
    if (parent != nullptr) {
      if (parent->left == n)
        parent->left = nullptr;
      else
        parent->right = nullptr;
    }
    mash_avl_entry* entry = n->entry;
    if (entry != nullptr) {
      const bool entry_in_place = lies_in_place(entry);
      // release must leave the entry itself alone, as a heap entry is freed right after it.
      if (owns && release != nullptr) release(entry, entry_in_place);
      if (!entry_in_place) mash_heap_free(entry);
    }
    if (lies_in_place(n)) {
      n->parent = nullptr;
    } else {
      mash_heap_free(n);
    }
    n = parent;
  }
  root = nullptr;
  count = 0;
}
