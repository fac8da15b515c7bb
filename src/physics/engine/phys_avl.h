#pragma once
// Balanced search trees whose nodes are the records themselves: the engine's
// contact-pair tree and island proxy tree, and the game side's record maps,
// are all this one AVL.

#include <cstdint>

// A node has the members `left`, `right` and `balance` (the height of the right
// subtree minus that of the left). Traits give a node's key as an unsigned
// 64-bit value (a smaller key goes left, equal keys go right on insertion):
//
//   struct my_traits { static uint64_t key(const my_node* n); };
//
// Insertion and removal keep a stack of the visited links (32 entries: an
// AVL tree 32 deep holds millions of nodes, far more than any pool or
// arena of the physics; a tree of 2000 nodes is at most 15 deep).
inline constexpr int32_t phys_avl_max_depth = 32;

// Rotations of the subtree held by a link; the balances follow the general
// rules, so they hold for every balance the child may have.
template <typename Node>
void phys_avl_rotate_right(Node** link) {
  Node* a = *link;
  Node* b = a->left;
  a->left = b->right;
  b->right = a;
  *link = b;
  a->balance += 1 + (-b->balance > 0 ? -b->balance : 0);
  b->balance += 1 + (a->balance > 0 ? a->balance : 0);
}
template <typename Node>
void phys_avl_rotate_left(Node** link) {
  Node* a = *link;
  Node* b = a->right;
  a->right = b->left;
  b->left = a;
  *link = b;
  a->balance -= 1 + (b->balance > 0 ? b->balance : 0);
  b->balance -= 1 + (-a->balance > 0 ? -a->balance : 0);
}

// Balance ±2 at the link: the single or double rotation that repairs it.
template <typename Node>
void phys_avl_rebalance(Node** link) {
  Node* n = *link;
  if (n->balance <= -2) {
    if (n->left->balance > 0) phys_avl_rotate_left(&n->left);
    phys_avl_rotate_right(link);
  } else if (n->balance >= 2) {
    if (n->right->balance < 0) phys_avl_rotate_right(&n->right);
    phys_avl_rotate_left(link);
  }
}

template <typename Node, typename Traits>
Node* phys_avl_find(Node* root, uint64_t key) {
  Node* n = root;
  while (n != nullptr) {
    const uint64_t k = Traits::key(n);
    if (k == key) return n;
    n = key < k ? n->left : n->right;
  }
  return nullptr;
}

// Hangs the node (its key already set) into the tree. Returns the root of
// the subtree at which rebalancing stopped.
template <typename Node, typename Traits>
Node* phys_avl_insert(Node** root, Node* node) {
  Node** links[phys_avl_max_depth];
  int32_t dirs[phys_avl_max_depth];
  int32_t depth = 0;
  const uint64_t key = Traits::key(node);
  Node** link = root;
  while (*link != nullptr && depth < phys_avl_max_depth) {
    const int32_t dir = key < Traits::key(*link) ? -1 : 1;
    links[depth] = link;
    dirs[depth] = dir;
    ++depth;
    link = dir < 0 ? &(*link)->left : &(*link)->right;
  }
  node->left = nullptr;
  node->right = nullptr;
  node->balance = 0;
  *link = node;
  Node* top = node;
  while (depth > 0) {
    --depth;
    Node** l = links[depth];
    (*l)->balance += dirs[depth];
    if ((*l)->balance == 2 || (*l)->balance == -2) phys_avl_rebalance(l);
    top = *l;
    if (top->balance == 0) break;
  }
  return top;
}

// Removes the node with the key; null when no node has it.
template <typename Node, typename Traits>
Node* phys_avl_erase(Node** root, uint64_t key) {
  Node** links[phys_avl_max_depth];
  int32_t dirs[phys_avl_max_depth];
  int32_t depth = 0;
  Node** link = root;
  while (*link != nullptr && Traits::key(*link) != key) {
    if (depth >= phys_avl_max_depth) return nullptr;
    const int32_t dir = key < Traits::key(*link) ? -1 : 1;
    links[depth] = link;
    dirs[depth] = dir;
    ++depth;
    link = dir < 0 ? &(*link)->left : &(*link)->right;
  }
  Node* victim = *link;
  if (victim == nullptr) return nullptr;
  if (victim->right == nullptr) {
    *link = victim->left;
  } else {
    // The leftmost node of the right subtree takes the victim's place,
    // children and balance; the walk to it is recorded below the victim's
    // link (which keeps its stack entry and now holds the successor).
    const int32_t victim_depth = depth;
    links[depth] = link;
    dirs[depth] = 1;
    ++depth;
    Node** s_link = &victim->right;
    while ((*s_link)->left != nullptr) {
      links[depth] = s_link;
      dirs[depth] = -1;
      ++depth;
      s_link = &(*s_link)->left;
    }
    Node* s = *s_link;
    *s_link = s->right;
    s->left = victim->left;
    s->right = victim->right;
    s->balance = victim->balance;
    *link = s;
    // The entry just below the victim still names the victim's right link,
    // which now lives in the successor.
    if (victim_depth + 1 < depth) links[victim_depth + 1] = &s->right;
  }
  while (depth > 0) {
    --depth;
    Node** l = links[depth];
    (*l)->balance -= dirs[depth];
    const int32_t b = (*l)->balance;
    if (b == 1 || b == -1) break;  // the subtree kept its height
    if (b == 2 || b == -2) {
      phys_avl_rebalance(l);
      if ((*l)->balance != 0) break;  // the rotation kept the height
    }
  }
  victim->left = nullptr;
  victim->right = nullptr;
  victim->balance = 0;
  return victim;
}
