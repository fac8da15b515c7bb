#pragma once
// The resumable A* search that every route of the pathfinder is found by.
// A search is begun once and then run under an iteration budget (0: to the
// end). What a node is, how its neighbours are walked, what a step costs and
// how far the goal is are the subclass's: the framework only compares nodes
// by identity.
//
// The kinds of search (region, navmesh, cell, path graph) are subclasses:
// region_astar_search.h, navmesh_astar_search.h, path_object.h.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/locks/recursive_lock.h"

// The search state of one node.
struct astar_entry {
  void* node;
  uint32_t id;         // never 0
  uint32_t parent_id;  // 0 for the start
  float g;             // cost from the start
  float f;             // g + h: the open list's order
  float h;             // the heuristic, computed once
  uint8_t in_open;
  uint8_t pad[3];
};
static_assert(sizeof(astar_entry) == 28);

// Fixed storage of entries. An id is the slot's word: the slot index in its
// low bits (id & mask), the used bit while allocated and a generation count
// above, so 0 is never an id and a stale id names no live entry. Every
// operation and every lookup of an entry by id holds the pool's lock, so a
// pool may be shared by searches on several threads.
class astar_node_pool {
 public:
  // The room of each search record's own pool, and of the default pool.
  static constexpr uint32_t standard_capacity = 2048;

  explicit astar_node_pool(uint32_t capacity);
  astar_node_pool(const astar_node_pool&) = delete;
  astar_node_pool& operator=(const astar_node_pool&) = delete;

  // Every slot free, generations back to 0.
  void reset();
  // A slot for a copy of the template: its id, with *status 0; 0 with
  // *status 1 when every slot is taken.
  uint32_t alloc(const astar_entry& entry, uint32_t* status) {
    recursive_lock_guard held(&lock_);
    return alloc_held(entry, status);
  }
  void free(uint32_t id);
  astar_entry* entry(uint32_t id) {
    recursive_lock_guard held(&lock_);
    return entry_held(id);
  }
  const astar_entry* entry(uint32_t id) const { return const_cast<astar_node_pool*>(this)->entry(id); }
  // The entry of an allocated slot by its index, null for a free one.
  const astar_entry* slot_entry(uint32_t index) const {
    recursive_lock_guard held(&lock_);
    return slot_entry_held(index);
  }
  const astar_entry* slot_entry_held(uint32_t index) const {
    return (slots_[index].word & used_bit_) != 0 ? &slots_[index].entry : nullptr;
  }

  // Whether the id names an entry allocated now (a stale id never does:
  // each allocation and each reset changes the slot's word).
  bool live(uint32_t id) const {
    recursive_lock_guard held(&lock_);
    return slots_[id & mask_].word == id;
  }

  // Whether the id names an entry allocated now for this node.
  bool holds(uint32_t id, const void* node) const {
    recursive_lock_guard held(&lock_);
    return holds_held(id, node);
  }

  // The same for a caller that holds lock() already (a search's run): the
  // inner loop of a search asks these for every neighbour, and even a
  // nested entry of the lock costs more than the look-up itself.
  uint32_t alloc_held(const astar_entry& entry, uint32_t* status) {
    *status = 0;
    if (free_fill_ == 0 && !refill_free_cache()) {
      *status = 1;
      return 0;
    }
    const uint32_t index = static_cast<uint32_t>(free_cache_[--free_fill_]);
    if (index >= touched_) touched_ = index + 1;
    slot& s = slots_[index];
    s.word = (s.word | used_bit_) + generation_step_;
    s.entry = entry;
    ++in_use_;
    return s.word;
  }
  astar_entry* entry_held(uint32_t id) { return &slots_[id & mask_].entry; }
  bool holds_held(uint32_t id, const void* node) const {
    const slot& s = slots_[id & mask_];
    return s.word == id && s.entry.node == node;
  }
  // The pool's lock, for a search that holds it over a whole run (every
  // operation inside then only counts a recursion).
  recursive_lock* lock() const { return &lock_; }

  uint32_t capacity() const { return capacity_; }
  int32_t in_use() const { return in_use_; }
  // One past the highest slot handed out since the last reset.
  uint32_t touched() const { return touched_; }

 private:
  struct slot {
    uint32_t word;
    astar_entry entry;
  };
  static constexpr int32_t cache_room = 8;
  // Fills the free-slot cache; false when no slot is free.
  bool refill_free_cache();

  uint32_t mask_;
  uint32_t generation_step_;
  uint32_t used_bit_;
  std::vector<slot> slots_;
  int32_t in_use_ = 0;
  uint32_t capacity_;
  int32_t free_cache_[cache_room];
  int32_t free_fill_ = 0;
  uint32_t scan_from_ = 0;  // where the next refill of the free-slot cache looks first
  uint32_t touched_;        // one past the highest slot handed out since the last reset
  mutable recursive_lock lock_{};
};

// The pool a search begun without one takes on the main thread (the thread
// the process started on). A search begun elsewhere without a pool gets one
// of its own record's: searches on the job workers never share entries.
astar_node_pool* astar_default_pool();
// Whether the calling thread is the one the process started on.
bool astar_on_main_thread();
// Whether a navmesh or cell search begun now may keep its node state in the
// shared navmesh and cell records: only on the main thread while no job
// phase runs jobs in parallel; otherwise it keeps them in its node table.
bool astar_node_fields_usable();

// The per-search record of the nodes a search has reached: the node, its
// entry id and two cursor words, found by the node's address. It stands in
// for fields of the nodes themselves, so that searches on several threads
// over the same loaded data keep apart.
class astar_node_table {
 public:
  struct record {
    void* node;
    uint32_t entry_id;
    uint32_t cursor[2];
  };
  static_assert(sizeof(record) == 16);

  // The node's record, made (entry 0, cursors 0) when it is not there yet.
  record* insert(void* node);
  // The node's record, null when it has none.
  record* find(const void* node) const;
  void clear();
  // Room for this many records without moving the ones there: a record's
  // cursor words stay where they are while fewer nodes than that are in.
  void reserve(uint32_t records);
  uint32_t size() const { return static_cast<uint32_t>(records_.size()); }

 private:
  uint32_t slot_of(const void* node) const;

  // The records in the order the nodes came, and an open-addressing index
  // on the node's address into them (0: a free slot, else the record's
  // place + 1). The records stay where they are while no more come than
  // reserved; the index slots in use are listed, so a clear touches only
  // those.
  std::vector<record> records_;
  std::vector<uint32_t> index_;
  std::vector<uint32_t> used_;
  // Where the last find that missed stopped: a search asks for a node and
  // then enters it, and the entry goes there without a second probe.
  mutable const void* missed_node_ = nullptr;
  mutable uint32_t missed_slot_ = 0;
};

class astar_search_record {
 public:
  astar_search_record();
  astar_search_record(const astar_search_record&) = delete;
  astar_search_record& operator=(const astar_search_record&) = delete;

  // ---- what a kind of search supplies, in the order of its class table ----
  // Records that the node now has this entry (0: forget it); false refuses
  // the node. Base: the node table.
  virtual bool accept_node(void* node, uint32_t entry_id, uint32_t reserved);
  // The node's entry id, or 0. Base: the node table.
  virtual uint32_t find_entry(void* node);
  // Resets the node's neighbour cursor and returns it. Base: zeroes both
  // cursor words of the node's table record and returns them.
  virtual uint32_t* first_neighbor(void* node);
  // The next neighbour of the node, advancing the cursor; null at the end.
  virtual void* next_neighbor(void* node, uint32_t* cursor) = 0;
  // The cost of the step; negative: no such step.
  virtual float edge_cost(void* from, void* to) = 0;
  // The estimate from the node to the goal; 0 or less: the node is the goal.
  virtual float heuristic(void* node, void* goal) = 0;
  virtual ~astar_search_record();
  // Starts a search: the start is entered at cost 0. The result list is the
  // caller's and is appended to (the route from the goal back to the start).
  // The pool must outlive the record: its end gives the pool's entries back.
  // Without a pool the search takes the default pool on the main thread and
  // a pool of the record's own elsewhere.
  virtual void begin(void* start, void* goal, std::vector<void*>* result_list, astar_node_pool* pool,
                     bool stop_on_pool_overflow);
  // Up to budget steps (0: no limit). True when the search is finished,
  // found or exhausted; false when the budget ran out (the state stays for
  // the next call) or the pool overflowed with the stop flag set.
  virtual bool run(uint32_t budget);
  virtual void on_pool_overflow();

  // The entry of an id, from the pool in use.
  astar_entry* entry_of(uint32_t id) { return pool->entry(id); }
  // The same while the pool's lock is held (inside run and add_or_relax).
  astar_entry* held_entry_of(uint32_t id) { return pool->entry_held(id); }

  void* goal = nullptr;
  // The entry with the smallest h that has stood at the top of the open
  // list; the closest the search came when it found nothing.
  astar_entry* best = nullptr;
  std::vector<astar_entry*> open_list;  // binary min-heap on f
  astar_node_pool* pool = nullptr;
  uint8_t done = 0;
  uint8_t found = 0;
  uint8_t stop_on_pool_overflow = 0;
  std::vector<void*>* result_list = nullptr;
  // The records of reached nodes; kept here rather than made and freed per
  // search, its size 0 while the search has none.
  astar_node_table node_table;
  // Nodes passed over since begin because the pool had no room for them:
  // such a node is neither accepted nor pushed, and the search ends by its
  // own rules without it.
  uint32_t overflow_count = 0;
  // Entries taken from the open list since begin (the work a search did).
  uint32_t pop_count = 0;

 protected:
  // Enters the node from the parent at the cost, or relaxes its entry when
  // the new way is strictly cheaper (a closed node is opened again).
  void add_or_relax(void* node, uint32_t parent_id, float cost, uint32_t* status);
  void collect_path(uint32_t id);
  // Ends a search: the pool reset (when there is no node table each node is
  // first told to forget its entry) and the node table emptied. The entries
  // keep their contents, so `best` stays readable until the pool is used
  // again.
  void clear();

  // The run and the entering of a node over the operations of S, a kind of
  // search (astar_search_run.h).
  template <class S>
  bool run_as(S& self, uint32_t budget);
  template <class S>
  void add_or_relax_as(S& self, void* node, uint32_t parent_id, float cost, uint32_t* status);

 private:
  // Made the first time a search off the main thread begins without a pool.
  std::unique_ptr<astar_node_pool> own_pool_;

  void heap_push(astar_entry* e);
  astar_entry* heap_pop();
  void heap_up(uint32_t at);
};
