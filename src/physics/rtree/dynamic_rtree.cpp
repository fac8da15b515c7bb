/*
 * Files boxes by id in a tree of fixed-size nodes, where a leaf entry carries an id and an upper
 * entry a child node with its bounds. Two maps lead back up: the item map from an id to its leaf
 * entry, the node map from a node to its parent entry, so a removal starts at the leaf without a
 * search. Both hold entry addresses, so an entry that moves has to be recorded again. update and
 * remove take the write lock, and the private insertion, removal and refit steps rely on it.
 */
#include "physics/rtree/dynamic_rtree.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/jobs/job_type.h"
#include "crt/crt.h"

namespace {

// The extents along the first two axes and the measure that the choice of
// subtree minimises.
int64_t measure(const rtree_entry& e) {
  // The box keeps its low bounds negated, so the sum is an extent: low 2 and high 5 are stored as
  // -2 and 5 and give 3. Extents of 3 and 2 measure 2*3*2 + 2*2 = 16. The 64-bit casts come before
  // the sums so that these cannot overflow in a narrower type.
  const int64_t x = int64_t(e.box[0]) + e.box[1];
  const int64_t y = int64_t(e.box[2]) + e.box[3];
  return 2 * x * y + y * y;
}

rtree_node* node_of(const rtree_entry* entry) {
  // Relies on each node lying at a multiple of its size, and on that size being a power of two:
  // clearing the low bits of an entry's address then gives the start of its node.
  return reinterpret_cast<rtree_node*>(reinterpret_cast<uintptr_t>(entry) & ~uintptr_t(sizeof(rtree_node) - 1));
}

uint32_t address_word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
rtree_entry* entry_at(uint32_t word) { return reinterpret_cast<rtree_entry*>(static_cast<uintptr_t>(word)); }

// For a number (not NaN): compares, where std::fmin and fmax are library calls.
float clamp_quantum(float v) {
  // NaN fails both compares and would come back unchanged, so the caller has to rule it out first.
  return v < -rtree_quantum_limit ? -rtree_quantum_limit : (v > rtree_quantum_limit ? rtree_quantum_limit : v);
}

}  // namespace

void dynamic_rtree::init(const vector3d& a, const vector3d& b) {
  release();
  dynamic_rtree_create(&owner_, a, b);
  // The lock is constructed in place in the owner's block, so it has to be made again after each
  // create.
  if (owner_.block != nullptr) new (owner_.block) recursive_rw_lock{};
  count_ = 0;
}

void dynamic_rtree::release() {
  if (owner_.tree == nullptr && owner_.block == nullptr) return;
  dynamic_rtree_destroy(&owner_);
  count_ = 0;
}

void dynamic_rtree::begin_read() const {
  if (lock() != nullptr) lock()->lock_read();
}

void dynamic_rtree::end_read() const {
  if (lock() != nullptr) lock()->unlock_read();
}

void dynamic_rtree::sync() {
  if (lock() == nullptr) return;
  // The write lock is granted once other threads have left, so taking it waits for them. It is let
  // go at once and keeps nobody out afterwards.
  lock()->lock_write();
  lock()->unlock_write();
}

bool dynamic_rtree::contains(uint32_t id) const {
  const rtree_tree* t = owner_.tree;
  if (t == nullptr || t->item_map == nullptr) return false;
  begin_read();
  // Only whether the id was found leaves the lock; the entry itself may move as soon as a writer
  // gets in.
  const bool found = rtree_item_map_find(t->item_map, id) != nullptr;
  end_read();
  return found;
}

bool dynamic_rtree::update(uint32_t id, const vector3d& a, const vector3d& b) {
  if (!initialised() || owner_.tree->item_map == nullptr || owner_.tree->node_map == nullptr || lock() == nullptr)
    return false;
  // One guard covers both the removal and the insertion, so a reader never sees the id missing in
  // between. If the insertion fails, the id is no longer filed at all.
  recursive_rw_write_guard guard(lock());
  rtree_tree* t = owner_.tree;
  if (rtree_map_entry* filed = rtree_item_map_find(t->item_map, id)) {
    remove_entry(entry_at(filed->value), true);
    --count_;
  }
  // The corners may come in any order: (3, 0, 0) and (1, 2, 0) give the box from (1, 0, 0) to (3,
  // 2, 0).
  const vector3d lo(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
  const vector3d hi(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
  rtree_entry entry;
  rtree_entry_set_box(&entry, lo, hi, id, t->origin, t->scale);
  // The height is read here, after the removal, which may have set it back to 0.
  if (!insert_entry(entry, t->height)) return false;
  ++count_;
  return true;
}

bool dynamic_rtree::insert_sphere(uint32_t id, const vector3d& centre, float radius) {
  // Written as a negation so that a NaN radius is caught too. Such a sphere takes any earlier box
  // of the id out of the tree.
  if (!(radius > 0.0f)) {
    remove(id);
    return false;
  }
  return update(id, vector3d(centre.x - radius, centre.y - radius, centre.z - radius),
                vector3d(centre.x + radius, centre.y + radius, centre.z + radius));
}

bool dynamic_rtree::remove(uint32_t id) {
  if (!initialised() || owner_.tree->item_map == nullptr || lock() == nullptr) return false;
  recursive_rw_write_guard guard(lock());
  rtree_map_entry* filed = rtree_item_map_find(owner_.tree->item_map, id);
  if (filed == nullptr) return false;
  remove_entry(entry_at(filed->value), true);
  --count_;
  return true;
}

// Must follow every write of an entry to a new place: a leaf entry is found by its id, an upper
// entry by the address of the child node it leads to.
bool dynamic_rtree::record(const rtree_entry* entry, bool leaf) {
  rtree_tree* t = owner_.tree;
  if (leaf) return rtree_item_map_set(t->item_map, entry->child, address_word(entry));
  return rtree_node_map_set(t->node_map, address_word(rtree_child_node(t, entry->child)), address_word(entry));
}

bool dynamic_rtree::insert_entry(const rtree_entry& entry, int32_t level) {
  rtree_tree* t = owner_.tree;
  // A split needs a new node on every full level of the path, and a new root
  // when the root is full too: they are taken before anything changes, so
  // that running out of nodes leaves the tree as it was.
  rtree_entry* path[64];
  rtree_node* nodes[65];
  if (level < 0 || level > 63) return false;
  rtree_node* node = t->root;
  for (int32_t depth = 0; depth < level; ++depth) {
    nodes[depth] = node;
    // The entry whose measure grows least is followed. A growth of this starting value or more
    // never wins, so if every entry grows that much the first one is taken.
    int64_t best = 0x1FFFFFFF;
    rtree_entry* chosen = &node->entry[0];
    for (uint32_t i = 0; i < rtree_node_entries && rtree_entry_used(node->entry[i]); ++i) {
      rtree_entry grown = node->entry[i];
      rtree_box_expand(&grown, &entry);
      const int64_t growth = measure(grown) - measure(node->entry[i]);
      if (growth < best) {
        best = growth;
        chosen = &node->entry[i];
      }
    }
    path[depth] = chosen;
    node = rtree_child_node(t, chosen->child);
  }
  nodes[level] = node;

  int32_t full_levels = 0;
  while (full_levels <= level && rtree_node_used_count(nodes[level - full_levels]) == rtree_node_entries)
    ++full_levels;
  // With the leaf and the level above full and room in the root of a three-level tree, two nodes
  // are needed. If the root is full as well, it is three splits plus the new root, so four.
  const int32_t wanted = full_levels + (full_levels > level ? 1 : 0);
  rtree_node* spare[66];
  for (int32_t i = 0; i < wanted; ++i) {
    spare[i] = rtree_node_alloc(sizeof(rtree_node));
    if (spare[i] == nullptr) {
      while (i-- > 0) rtree_node_free(spare[i]);
      debug_printf("dynamic_rtree: no node for an insertion; the object is not filed\n");
      return false;
    }
  }
  int32_t spare_used = 0;

  rtree_entry adding = entry;
  for (int32_t depth = level;; --depth) {
    const bool leaf = depth == t->height;
    node = nodes[depth];
    const uint32_t used = rtree_node_used_count(node);
    if (used < rtree_node_entries) {
      node->entry[used] = adding;
      record(&node->entry[used], leaf);
      // Only the ancestors above this node are widened; the node's own parent entry is among them,
      // so every box on the path again covers the new one.
      for (int32_t up = depth - 1; up >= 0; --up) rtree_box_expand(path[up], &entry);
      return true;
    }
    // Full: the nine entries go over this node and a new one, each of which
    // is recorded again where it now lies.
    rtree_node* second = spare[spare_used++];
    rtree_node_clear(second);
    rtree_entry first_parent, second_parent, union_box;
    rtree_node_split(node, &adding, second, &first_parent, &second_parent, &union_box);
    for (rtree_node* n : {node, second})
      for (uint32_t i = 0; i < rtree_node_entries && rtree_entry_used(n->entry[i]); ++i) record(&n->entry[i], leaf);
    first_parent.child = rtree_child_value(t, node);
    second_parent.child = rtree_child_value(t, second);
    if (depth == 0) {
      // The root split: a new root over the two halves.
      rtree_node* root = spare[spare_used++];
      rtree_node_clear(root);
      root->entry[0] = first_parent;
      root->entry[1] = second_parent;
      record(&root->entry[0], false);
      record(&root->entry[1], false);
      // The tree grows at the top, so all leaves stay at the same depth. The height goes up
      // together with the root because it tells which level holds the leaves.
      t->root = root;
      ++t->height;
      return true;
    }
    // The parent entry of the old node takes its new box; the new node's
    // entry goes into the parent node.
    const uint32_t keep = path[depth - 1]->child;
    *path[depth - 1] = first_parent;
    // The entry stays where it is and leads to the same node, so its record in the node map still
    // holds; only the box is new. The second half then becomes the entry to add one level up,
    // which may split that node in turn.
    path[depth - 1]->child = keep;
    adding = second_parent;
  }
}

void dynamic_rtree::refresh_upward(rtree_node* node) {
  rtree_tree* t = owner_.tree;
  // Refits each parent entry from the bottom up, since an upper box is computed from the boxes
  // below it. The root has no parent entry and ends the climb.
  while (node != t->root) {
    rtree_map_entry* parent = rtree_node_map_find(t->node_map, address_word(node));
    if (parent == nullptr) return;
    rtree_entry* entry = entry_at(parent->value);
    rtree_entry_refit(t, entry);
    node = node_of(entry);
  }
}

void dynamic_rtree::remove_entry(rtree_entry* entry, bool leaf) {
  rtree_tree* t = owner_.tree;
  for (;;) {
    // The record is taken out before the entry is overwritten, since its key is read from the
    // entry. Each further turn of the loop removes the parent entry of a node that has just become
    // empty.
    if (leaf) {
      const uint32_t id = entry->child;
      rtree_item_map_take(t->item_map, &id, nullptr);
    } else {
      const uint32_t key = address_word(rtree_child_node(t, entry->child));
      rtree_node_map_take(t->node_map, &key, nullptr);
    }
    rtree_node* node = node_of(entry);
    const uint32_t used = rtree_node_used_count(node);
    rtree_entry* last = &node->entry[used - 1];
    // The used entries must stay packed at the front, as the scans stop at the first unused one.
    // The last entry fills the gap and is recorded at its new place.
    if (last != entry) {
      *entry = *last;
      record(entry, leaf);
    }
    rtree_entry_make_empty(last);
    if (used > 1) {
      refresh_upward(node);
      return;
    }
    rtree_map_entry* parent =
        node == t->root ? nullptr : rtree_node_map_find(t->node_map, address_word(node));
    if (parent == nullptr) {
      // The root emptied: it is a leaf again.
      t->height = 0;
      return;
    }
    entry = entry_at(parent->value);
    rtree_node_free(node);
    leaf = false;
  }
}

dynamic_rtree::query dynamic_rtree::quantised(const vector3d& a, const vector3d& b) const {
  query q{};
  const rtree_tree* t = owner_.tree;
  if (t == nullptr) return q;
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  for (int k = 0; k < 3; ++k) {
    // With origin 10 and scale 2, the coordinates 13 and 11 become 6 and 2, and the query runs
    // from 2 to 6.
    const float qa = (pa[k] - t->origin[k]) * t->scale[k];
    const float qb = (pb[k] - t->origin[k]) * t->scale[k];
    if (std::isnan(qa) || std::isnan(qb)) {
      // Nothing can be said of this axis: take the whole range.
      q.lo[k] = -rtree_quantum_limit;
      q.hi[k] = rtree_quantum_limit;
    } else {
      // Neither is NaN here, so a compare orders them (std::fmin is a
      // library call on this target).
      q.lo[k] = clamp_quantum(qa < qb ? qa : qb);
      q.hi[k] = clamp_quantum(qa < qb ? qb : qa);
    }
  }
  return q;
}

dynamic_rtree::box_query dynamic_rtree::whole_bounds(const query& q) {
  box_query b;
  for (int k = 0; k < 3; ++k) {
    // Entry bounds are whole numbers, so rounding inwards loses no match. A range of 2.3 to 6.7
    // becomes lo 3 and neg_hi -6: a high bound reaches 2.3 only from 3 on, and a low bound lies
    // within 6.7 only up to 6.
    b.lo[k] = static_cast<int32_t>(std::ceil(q.lo[k]));
    b.neg_hi[k] = static_cast<int32_t>(std::ceil(-q.hi[k]));
  }
  return b;
}

// Slabs in the tree's units: the parameter interval of the segment inside
// each axis's bounds of the entry.
bool dynamic_rtree::segment_meets(const rtree_entry& e, const query& from_to) {
  float t0 = 0.0f, t1 = 1.0f;
  for (int k = 0; k < 3; ++k) {
    const float lo = -float(e.box[2 * k]), hi = float(e.box[2 * k + 1]);
    // Here lo is the segment's start and hi its end, not sorted bounds, so d may be negative.
    const float from = from_to.lo[k], d = from_to.hi[k] - from;
    // The segment does not move along this axis and dividing by d is ruled out, so its one
    // coordinate must lie within the bounds.
    if (d == 0.0f) {
      if (!(from >= lo && from <= hi)) return false;
      continue;
    }
    float enter = (lo - from) / d, leave = (hi - from) / d;
    if (enter > leave) std::swap(enter, leave);
    // From 0 to 10 against bounds 5 to 20, the segment enters at 0.5 and leaves at 2, which keeps
    // 0.5 to 1. The axes narrow one shared interval, and an empty one means a miss.
    t0 = std::fmax(t0, enter);
    t1 = std::fmin(t1, leave);
    if (!(t0 <= t1)) return false;
  }
  return true;
}

// ---- the stress job ----

namespace {

// For a rand() result from 0 to 32767 this gives -1 to 1.
float signed_unit() { return static_cast<float>(rand()) / 32767.0f * 2.0f - 1.0f; }

}  // namespace

void dynamic_rtree_stress(dynamic_rtree& index, uint32_t rounds) {
  for (uint32_t round = 0; round < rounds; ++round) {
    if (rand() % 2 == 0) {
      // Ids come from a range of 10,000, so over many rounds updates also hit ids already filed
      // and removals also hit ids that are not.
      const uint32_t id = static_cast<uint32_t>(rand() % 10000);
      vector3d a;
      a.x = signed_unit() * 900.0f;
      a.y = signed_unit() * 900.0f;
      a.z = signed_unit() * 900.0f;
      vector3d b;
      // The side is 51 plus or minus 50, so from 1 to 101 and never empty or reversed.
      b.x = a.x + 51.0f + signed_unit() * 50.0f;
      b.y = a.y + 51.0f + signed_unit() * 50.0f;
      b.z = a.z + 51.0f + signed_unit() * 50.0f;
      index.update(id, a, b);
    } else {
      index.remove(static_cast<uint32_t>(rand() % 10000));
    }
  }
}

void dynamic_rtree_stress_job(jq_job* job) {
  auto* index = reinterpret_cast<dynamic_rtree*>(static_cast<uintptr_t>(job->payload[0]));
  // A round count of 0 in the payload stands for the default.
  const uint32_t rounds = job->payload[1] != 0 ? job->payload[1] : dynamic_rtree_stress_rounds;
  if (index != nullptr) dynamic_rtree_stress(*index, rounds);
}

job_type dynamic_rtree_stress_job_type{"dynamic_rtree_stress_module", dynamic_rtree_stress_job};
