#pragma once
// What the dynamic R-trees stand on: the process-wide pools of nodes and map
// entries (one lock for all three), each tree's two hash maps (item -> its
// leaf entry, node -> the inner entry that points at it), and the making,
// clearing and destroying of a tree.

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "physics/rtree/rtree_node.h"

// One chain entry of a map.
struct rtree_map_entry {
  uint32_t key;
  uint32_t value;
  rtree_map_entry* next;
};
static_assert(sizeof(rtree_map_entry) == 12);

inline constexpr uint32_t rtree_item_buckets = 16384;
inline constexpr uint32_t rtree_node_buckets = 4096;
// Object and node alignment leave the low bits of a key constant.
inline uint32_t rtree_item_bucket(uint32_t key) { return (key >> 4) & (rtree_item_buckets - 1); }
inline uint32_t rtree_node_bucket(uint32_t key) { return (key >> 7) & (rtree_node_buckets - 1); }

// The tree: the quantisation frame (a subdivision tree's base: origin and
// scale, the fourth lanes unused), the root, the node base that child values
// are offsets from, the height (levels from the root down to the leaves, 0
// while the root is a leaf) and the two maps.
struct alignas(16) rtree_tree {
  float origin[4];
  float scale[4];
  rtree_node* root;
  uint8_t* node_base;
  int32_t height;
  rtree_map_entry** item_map;  // rtree_item_buckets chain heads
  rtree_map_entry** node_map;  // rtree_node_buckets chain heads
};
static_assert(offsetof(rtree_tree, root) == 32);
static_assert(offsetof(rtree_tree, node_map) == 48);

// Nodes come from many blocks, below the base as well as above it: the
// offsets are taken modulo 2^32 on addresses, never as pointer arithmetic.
inline rtree_node* rtree_child_node(const rtree_tree* tree, uint32_t child) {
  return reinterpret_cast<rtree_node*>(static_cast<uintptr_t>(
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tree->node_base)) + child));
}
inline uint32_t rtree_child_value(const rtree_tree* tree, const rtree_node* node) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node)) -
         static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tree->node_base));
}

// ---- pools ----

// A fixed-size element pool: a free list threaded through the free elements'
// first words, grown by blocks that are never given back (each recorded in an
// 8-byte block record), at most `block_limit` blocks. Every pool takes the
// lock it is given for its shared list and its growth.
//
// Each thread keeps a short list of its own in front of the shared one and
// exchanges whole runs of elements with it (the order within a run is kept),
// so that taking and returning an element costs no lock most of the time and
// an exchange holds the lock for a few stores. The shared list is a set of
// shelves, each a stack of full runs (linked through their first elements'
// second words), and a list of loose elements.
//
// Behind its list each thread stashes a few whole runs it gave back, and
// takes from them before the shelves: a thread that takes and returns more
// than its list holds then goes on using its own elements, whose lines its
// cache still has.
//
// Past its stash a thread gives its runs to a shelf of its own (one of
// shelf_count, held while the thread lives; threads beyond that many share
// them) and takes from it first, so that a thread whose runs are longer than
// it keeps still gets back the elements its cache has, not another thread's.
// Every shelf stays shared: a thread whose shelf is empty takes from the
// fullest other one before the pool grows, so nothing a thread gave back is
// out of reach of the others.
class rtree_pool;

// A thread's own list of one pool's free elements (its stash of runs lives
// apart, out of the common take and give).
struct rtree_thread_list {
  void* head;
  uint32_t count;
  rtree_pool* pool;
};
inline constexpr uint32_t rtree_thread_list_slots = 16;
// Zero when a thread starts, nothing to construct: the common take and give
// reach them without a guard.
extern thread_local constinit rtree_thread_list rtree_thread_lists[rtree_thread_list_slots];

class rtree_pool {
 public:
  static constexpr uint32_t default_block_limit = 0x1FFFFFFF;
  // Elements per exchanged run; a thread keeps at most two runs in its list
  // and stash_runs more in its stash.
  static constexpr uint32_t run_length = 64;
  static constexpr uint32_t stash_runs = 4;
  // Shelves of full runs, one a live thread (while there are enough).
  static constexpr uint32_t shelf_count = 16;

  // Elements are at least two words; elements_per_block a multiple of the
  // run length.
  rtree_pool(uint32_t element_size, uint32_t elements_per_block, uint32_t alignment, recursive_lock* lock,
             uint32_t block_limit = default_block_limit);
  // Frees the blocks (pools of tests; the process-wide ones live to the end).
  // Elements the calling thread holds in its list are dropped with them.
  ~rtree_pool();
  rtree_pool(const rtree_pool&) = delete;
  rtree_pool& operator=(const rtree_pool&) = delete;

  // One element, or null with "Out of pool memory limit" when the pool may
  // not grow.
  void* take() {
    if (cache_slot_ < rtree_thread_list_slots) {
      rtree_thread_list& mine = rtree_thread_lists[cache_slot_];
      if (mine.count > 0) {
        void* element = mine.head;
        mine.head = *static_cast<void**>(element);
        --mine.count;
        return element;
      }
    }
    return take_slow();
  }
  void give(void* element) {
    if (cache_slot_ < rtree_thread_list_slots) {
      rtree_thread_list& mine = rtree_thread_lists[cache_slot_];
      if (mine.pool == this && mine.count + 1 < 2 * run_length) {
        *static_cast<void**>(element) = mine.head;
        mine.head = element;
        ++mine.count;
        return;
      }
    }
    give_slow(element);
  }

  uint32_t block_count() const;
  // Free elements: the shared list and the calling thread's own (its list
  // and its stash).
  uint32_t free_count() const;
  uint32_t elements_per_block() const { return per_block_; }
  // Hands the calling thread's own free elements (its list and its stash)
  // back to the shared list.
  void flush_thread_list();
  // Links a chain of `count` free elements (through their first words) into
  // the shared list.
  void give_chain(void* head, uint32_t count);

 private:
  struct block_record {
    void* block;
    block_record* next;
  };
  static_assert(sizeof(void*) != 4 || sizeof(block_record) == 8);

  void* take_slow();
  void give_slow(void* element);
  bool grow_locked();
  // A run for a thread's list (fewer elements when only loose ones are left),
  // or one element without a list; null when the pool cannot grow.
  void* take_locked(bool run, uint32_t& got);
  // The full runs' shelves, taken from and given to without the lock:
  // threads exchanging runs at once would otherwise queue on it. A run goes
  // to the calling thread's shelf; a take tries that shelf, then the others.
  void push_run(void* run);
  void* pop_run();

  // One stack of full runs: the top run (low word) and a count of the
  // changes to the top (high word), which a pop's exchange checks, so that a
  // run taken and given back between its read of the top and its exchange is
  // not missed; and the runs on it. A cache line each, so that threads on
  // their own shelves do not share lines.
  struct alignas(64) shelf {
    uint64_t top;
    uint32_t runs;
  };
  shelf shelves_[shelf_count];
  void* loose_;  // loose elements (under the lock)
  uint32_t loose_count_;
  block_record* blocks_;
  uint32_t block_count_;
  uint32_t element_size_;
  uint32_t per_block_;
  uint32_t alignment_;
  uint32_t block_limit_;
  recursive_lock* lock_;
  uint32_t cache_slot_;  // index of this pool's list in each thread's lists; none past the last
};

// The three pools' lock; trees on different threads allocate concurrently.
extern recursive_lock rtree_pools_lock;
rtree_pool& rtree_node_pool();        // A: 128-byte nodes, 128-aligned, 1024 a block
rtree_pool& rtree_item_entry_pool();  // B: item-map entries, 1024 a block
rtree_pool& rtree_node_entry_pool();  // C: node-map entries, 1024 a block

// The size is the node size (128); the node is not cleared.
rtree_node* rtree_node_alloc(uint32_t size);
void rtree_node_free(rtree_node* node);
rtree_map_entry* rtree_item_entry_alloc();
rtree_map_entry* rtree_node_entry_alloc();

// ---- maps ----

// Finds the key's entry and unlinks it: handed to the caller through `out`
// when given, else freed. False (and nothing changed) when the key is absent.
bool rtree_item_map_take(rtree_map_entry** map, const uint32_t* key, rtree_map_entry** out);
bool rtree_node_map_take(rtree_map_entry** map, const uint32_t* key, rtree_map_entry** out);
// The key's entry, or null.
rtree_map_entry* rtree_item_map_find(rtree_map_entry* const* map, uint32_t key);
rtree_map_entry* rtree_node_map_find(rtree_map_entry* const* map, uint32_t key);
// Sets the key's value, adding an entry when the key is new; false when no
// entry could be had.
bool rtree_item_map_set(rtree_map_entry** map, uint32_t key, uint32_t value);
bool rtree_node_map_set(rtree_map_entry** map, uint32_t key, uint32_t value);
// Frees every entry and zeroes the buckets.
void rtree_item_map_clear(rtree_map_entry** map);
void rtree_node_map_clear(rtree_map_entry** map);

// ---- trees ----

// The tree's frame from two corners (in any order): origin at the centre,
// scaled so that the box spans about +-32765 units on each axis.
void subdivision_tree_init(rtree_tree* tree, const vector3d& a, const vector3d& b);

// The maps, the frame and an empty root (height 0). A map that cannot be
// allocated stays null; without a root node the tree stays rootless.
void dynamic_rtree_init(rtree_tree* tree, const vector3d& a, const vector3d& b);
// Every node and map entry back to the pools, the maps freed; the tree has no
// root and no maps until it is initialised again.
void dynamic_rtree_clear(rtree_tree* tree);

// What a tree's user holds: the tree and a 16-byte zeroed block freed with
// it (the index's lock, dynamic_rtree.h).
struct rtree_owner_record {
  rtree_tree* tree;
  void* block;
};
static_assert(sizeof(void*) != 4 || sizeof(rtree_owner_record) == 8);

void dynamic_rtree_create(rtree_owner_record* owner, const vector3d& min, const vector3d& max);
// Clears and frees the tree and the block; both pointers become null.
void dynamic_rtree_destroy(rtree_owner_record* owner);
