#include "physics/rtree/rtree_storage.h"

#include <emmintrin.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/jobs/job_checker.h"
#include "core/memory/heap.h"

recursive_lock rtree_pools_lock;
thread_local constinit rtree_thread_list rtree_thread_lists[rtree_thread_list_slots] = {};

namespace {

// ---- the threads' own lists ----

constexpr uint32_t thread_list_slots = rtree_thread_list_slots;
constexpr uint32_t thread_run = rtree_pool::run_length;

std::atomic<uint32_t> next_cache_slot{0};

// A thread's stash of whole runs of one pool, the newest last, at the same
// index as its list.
struct thread_stash {
  uint32_t count;
  void* runs[rtree_pool::stash_runs];
};
thread_local constinit thread_stash thread_stashes[thread_list_slots] = {};

void*& link_of(void* element) { return *static_cast<void**>(element); }

using thread_list = rtree_thread_list;
// Set once the thread's lists went back (a static destroyed after them on
// the way out uses the shared lists only).
thread_local bool thread_lists_gone;

// ---- the threads' shelves ----

constexpr uint32_t shelf_count = rtree_pool::shelf_count;
static_assert(shelf_count <= 32, "the claimed shelves are bits of one word");
constexpr uint32_t no_shelf = ~0u;

// One bit for each shelf a live thread holds as its own.
std::atomic<uint32_t> shelves_held{0};
// Threads past the shelves share them in turn.
std::atomic<uint32_t> next_shared_shelf{0};
// The calling thread's shelf (the same index in every pool), and whether it
// holds it alone (and gives it up when it ends).
thread_local constinit uint32_t thread_shelf = no_shelf;
thread_local constinit bool thread_holds_shelf = false;

void release_thread_shelf() {
  if (!thread_holds_shelf) return;
  thread_holds_shelf = false;
  // The thread's late runs (static destructors after this) may still go to
  // the index it had: every shelf takes any thread's runs. The claims' word
  // is hidden from a thread checker like the shelves.
  jq_checker::hide();
  shelves_held.fetch_and(~(1u << thread_shelf), std::memory_order_release);
  jq_checker::unhide();
}

// Armed when a thread first keeps elements: a thread that ends hands them
// back to their pools.
struct thread_lists_flush {
  ~thread_lists_flush() {
    thread_lists_gone = true;
    for (uint32_t slot = 0; slot < thread_list_slots; ++slot) {
      thread_list& l = rtree_thread_lists[slot];
      if (l.pool != nullptr) l.pool->flush_thread_list();
      l = thread_list{};
      thread_stashes[slot] = thread_stash{};
    }
    release_thread_shelf();
  }
};

void arm_thread_flush() {
  static thread_local thread_lists_flush flush;
  (void)flush;
}

// The lowest shelf no live thread holds, else one shared in turn.
uint32_t claim_shelf() {
  constexpr uint32_t all = shelf_count == 32 ? ~0u : (1u << shelf_count) - 1;
  jq_checker::hide();
  uint32_t held = shelves_held.load(std::memory_order_relaxed), claimed = no_shelf;
  while (claimed == no_shelf && (held & all) != all) {
    const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(~held));
    if (shelves_held.compare_exchange_weak(held, held | 1u << bit, std::memory_order_acquire,
                                           std::memory_order_relaxed))
      claimed = bit;
  }
  if (claimed == no_shelf)
    claimed = next_shared_shelf.fetch_add(1, std::memory_order_relaxed) % shelf_count;
  else
    thread_holds_shelf = true;
  jq_checker::unhide();
  return claimed;
}

uint32_t own_shelf() {
  if (thread_shelf != no_shelf) return thread_shelf;
  // A thread on its way out (its lists gone) takes no shelf it could not
  // give up again.
  if (thread_lists_gone) return next_shared_shelf.fetch_add(1, std::memory_order_relaxed) % shelf_count;
  arm_thread_flush();
  thread_shelf = claim_shelf();
  return thread_shelf;
}

// The calling thread's list of the pool, or null when it keeps none.
thread_list* list_for(uint32_t slot, rtree_pool* pool) {
  if (slot >= thread_list_slots || thread_lists_gone) return nullptr;
  thread_list& l = rtree_thread_lists[slot];
  if (l.pool != pool) {
    arm_thread_flush();
    l.pool = pool;
  }
  return &l;
}

// Exchanges with the shared list are a few stores long: a thread that finds
// the lock held waits a moment with pause before the lock's own wait, which
// gives the processor away.
struct exchange_guard {
  recursive_lock* lock;
  explicit exchange_guard(recursive_lock* entered) : lock(entered) {
    const volatile uint32_t* owner = reinterpret_cast<const volatile uint32_t*>(&entered->owner);
    // The watch is a plain read of the lock's atomic owner word, which a
    // thread checker would take for a race.
    jq_checker::hide();
    for (int i = 0; i < 256 && *owner != 0; ++i) _mm_pause();
    jq_checker::unhide();
    recursive_lock_enter(entered);
  }
  ~exchange_guard() { recursive_lock_release(lock); }
  exchange_guard(const exchange_guard&) = delete;
  exchange_guard& operator=(const exchange_guard&) = delete;
};

// Cuts the first n elements (n >= 1, all present) off a chain: returns the
// last of them.
void* chain_tail(void* head, uint32_t n) {
  void* tail = head;
  while (--n > 0) tail = link_of(tail);
  return tail;
}

}  // namespace

// ---- pools ----

void*& next_run_of(void* run_head) { return static_cast<void**>(run_head)[1]; }

namespace {

static_assert(sizeof(void*) == 4, "the run stack's top packs a pointer and a change count in 64 bits");

void* top_run(uint64_t top) { return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(top))); }

uint64_t next_top(uint64_t top, void* run) {
  return ((top >> 32) + 1) << 32 | static_cast<uint32_t>(reinterpret_cast<uintptr_t>(run));
}

}  // namespace

namespace {

bool pop_shelf(uint64_t& stack, uint32_t& runs, void*& head) {
  uint64_t top = __atomic_load_n(&stack, __ATOMIC_ACQUIRE);
  for (;;) {
    head = top_run(top);
    if (head == nullptr) return false;
    // The head may have been taken (and its words written) since the top
    // was read: the pool's blocks stay, so the read is safe, and the change
    // count makes the exchange fail then.
    void* next = __atomic_load_n(&next_run_of(head), __ATOMIC_RELAXED);
    if (__atomic_compare_exchange_n(&stack, &top, next_top(top, next), true, __ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE)) {
      __atomic_sub_fetch(&runs, 1u, __ATOMIC_RELAXED);
      return true;
    }
  }
}

}  // namespace

// A thread checker cannot see the shelves' exchanges as synchronisation: the
// shelves' own words are hidden from it, and each run handed over is an edge
// from the thread that gave it to the thread that takes it, so that the
// elements' use on both sides is still checked.
void rtree_pool::push_run(void* run) {
  shelf& s = shelves_[own_shelf()];
  jq_checker::happens_before(run);
  jq_checker::hide();
  // Counted before it is on the shelf, so that a pop never counts below zero.
  __atomic_add_fetch(&s.runs, 1u, __ATOMIC_RELAXED);
  uint64_t top = __atomic_load_n(&s.top, __ATOMIC_ACQUIRE);
  do {
    __atomic_store_n(&next_run_of(run), top_run(top), __ATOMIC_RELAXED);
  } while (!__atomic_compare_exchange_n(&s.top, &top, next_top(top, run), true, __ATOMIC_RELEASE, __ATOMIC_ACQUIRE));
  jq_checker::unhide();
}

void* rtree_pool::pop_run() {
  const uint32_t own = own_shelf();
  jq_checker::hide();
  void* head = nullptr;
  if (!pop_shelf(shelves_[own].top, shelves_[own].runs, head)) {
    // The fullest other shelf: its thread has the most to spare. A shelf
    // counts a run a moment before the run is on it, so when that one turns
    // out empty every other shelf is tried once.
    uint32_t fullest = own, most = 0;
    for (uint32_t i = 0; i < shelf_count; ++i) {
      const uint32_t runs = __atomic_load_n(&shelves_[i].runs, __ATOMIC_RELAXED);
      if (i != own && runs > most) {
        most = runs;
        fullest = i;
      }
    }
    if (most > 0 && !pop_shelf(shelves_[fullest].top, shelves_[fullest].runs, head)) {
      for (uint32_t i = 1; i < shelf_count; ++i) {
        shelf& s = shelves_[(own + i) % shelf_count];
        if (pop_shelf(s.top, s.runs, head)) break;
      }
    }
  }
  jq_checker::unhide();
  if (head != nullptr) jq_checker::happens_after(head);
  return head;
}

rtree_pool::rtree_pool(uint32_t element_size, uint32_t elements_per_block, uint32_t alignment,
                       recursive_lock* lock, uint32_t block_limit)
    : shelves_{},
      loose_(nullptr),
      loose_count_(0),
      blocks_(nullptr),
      block_count_(0),
      element_size_(element_size),
      per_block_(elements_per_block),
      alignment_(alignment),
      block_limit_(block_limit),
      lock_(lock),
      cache_slot_(next_cache_slot.fetch_add(1)) {}

rtree_pool::~rtree_pool() {
  if (cache_slot_ < thread_list_slots) {
    rtree_thread_lists[cache_slot_] = thread_list{};
    thread_stashes[cache_slot_] = thread_stash{};
  }
  for (block_record* r = blocks_; r != nullptr;) {
    block_record* next = r->next;
    aligned_free(r->block);
    heap_free(r);
    r = next;
  }
}

bool rtree_pool::grow_locked() {
  if (block_count_ >= block_limit_) {
    debug_printf("Out of pool memory limit\n");
    return false;
  }
  uint8_t* block = static_cast<uint8_t*>(aligned_alloc(element_size_ * per_block_, alignment_, 0));
  if (block == nullptr) return false;
  block_record* record = static_cast<block_record*>(heap_alloc(sizeof(block_record)));
  if (record == nullptr) {
    aligned_free(block);
    return false;
  }
  record->block = block;
  record->next = blocks_;
  blocks_ = record;
  ++block_count_;
  // From the last element to the first, so that the first comes out first;
  // each run of the block is stacked whole, the first run on top.
  void* chain = nullptr;
  for (uint32_t i = per_block_; i-- > 0;) {
    void* element = block + i * element_size_;
    link_of(element) = i % thread_run == thread_run - 1 ? nullptr : chain;
    chain = element;
    if (i % thread_run == 0) push_run(element);
  }
  return true;
}

void* rtree_pool::take_locked(bool run, uint32_t& got) {
  if (run && loose_ == nullptr) {
    // A run given back since the caller looked, else the pool grows.
    void* head = pop_run();
    if (head == nullptr && grow_locked()) head = pop_run();
    got = head != nullptr ? thread_run : 0;
    return head;
  }
  if (loose_ == nullptr) {
    // Loose elements from a run.
    void* head = pop_run();
    if (head == nullptr && grow_locked()) head = pop_run();
    if (head == nullptr) {
      got = 0;
      return nullptr;
    }
    loose_ = head;
    loose_count_ = thread_run;
  }
  if (!run) {
    void* element = loose_;
    loose_ = link_of(element);
    --loose_count_;
    got = 1;
    return element;
  }
  // Only loose elements: the thread takes them all (rare: partial lists
  // given back when threads end, and uncached gives).
  void* head = loose_;
  got = loose_count_;
  loose_ = nullptr;
  loose_count_ = 0;
  return head;
}

void* rtree_pool::take_slow() {
  thread_list* l = list_for(cache_slot_, this);
  uint32_t got = 0;
  void* head = nullptr;
  if (l != nullptr) {
    thread_stash& stash = thread_stashes[cache_slot_];
    head = stash.count > 0 ? stash.runs[--stash.count] : pop_run();
  }
  if (head != nullptr) {
    got = thread_run;
  } else {
    exchange_guard guard(lock_);
    head = take_locked(l != nullptr, got);
  }
  if (head == nullptr) return nullptr;
  if (l != nullptr) {
    l->head = link_of(head);
    l->count = got - 1;
  }
  return head;
}

void rtree_pool::give_slow(void* element) {
  thread_list* l = list_for(cache_slot_, this);
  if (l == nullptr) {
    give_chain(element, 1);
    return;
  }
  link_of(element) = l->head;
  l->head = element;
  if (++l->count < 2 * thread_run) return;
  // The newest run goes to the stash whole; the list keeps the older
  // elements. A full stash gives its oldest run (the one longest out of this
  // thread's cache) to the shared stack.
  void* run = l->head;
  void* tail = chain_tail(run, thread_run);
  l->head = link_of(tail);
  link_of(tail) = nullptr;
  l->count -= thread_run;
  thread_stash& stash = thread_stashes[cache_slot_];
  if (stash.count == stash_runs) {
    push_run(stash.runs[0]);
    for (uint32_t i = 1; i < stash_runs; ++i) stash.runs[i - 1] = stash.runs[i];
    --stash.count;
  }
  stash.runs[stash.count++] = run;
}

void rtree_pool::give_chain(void* head, uint32_t count) {
  if (count == 0) return;
  void* tail = chain_tail(head, count);
  exchange_guard guard(lock_);
  link_of(tail) = loose_;
  loose_ = head;
  loose_count_ += count;
}

void rtree_pool::flush_thread_list() {
  if (cache_slot_ >= thread_list_slots) return;
  thread_list& l = rtree_thread_lists[cache_slot_];
  if (l.pool != this) return;
  thread_stash& stash = thread_stashes[cache_slot_];
  while (stash.count > 0) push_run(stash.runs[--stash.count]);
  give_chain(l.head, l.count);
  l.head = nullptr;
  l.count = 0;
}

uint32_t rtree_pool::block_count() const {
  recursive_lock_guard guard(lock_);
  return block_count_;
}

uint32_t rtree_pool::free_count() const {
  uint32_t mine = 0;
  if (cache_slot_ < thread_list_slots && rtree_thread_lists[cache_slot_].pool == this)
    mine = rtree_thread_lists[cache_slot_].count + thread_stashes[cache_slot_].count * thread_run;
  uint32_t runs = 0;
  for (const shelf& s : shelves_) runs += __atomic_load_n(&s.runs, __ATOMIC_RELAXED);
  recursive_lock_guard guard(lock_);
  return runs * thread_run + loose_count_ + mine;
}

namespace {

// The process-wide pools are never destroyed: their blocks live to the end
// of the process, and threads still running at exit may hand elements back.
template <uint32_t size, uint32_t alignment>
rtree_pool& process_pool() {
  alignas(rtree_pool) static uint8_t storage[sizeof(rtree_pool)];
  static rtree_pool* pool = new (storage) rtree_pool(size, 1024, alignment, &rtree_pools_lock);
  return *pool;
}

}  // namespace

rtree_pool& rtree_node_pool() { return process_pool<sizeof(rtree_node), 128>(); }
// B and C have the same element size: the alignment tells the two templates apart.
rtree_pool& rtree_item_entry_pool() { return process_pool<sizeof(rtree_map_entry), 4>(); }
rtree_pool& rtree_node_entry_pool() { return process_pool<sizeof(rtree_map_entry), 8>(); }

rtree_node* rtree_node_alloc(uint32_t size) {
  if (size > sizeof(rtree_node)) return nullptr;
  return static_cast<rtree_node*>(rtree_node_pool().take());
}

void rtree_node_free(rtree_node* node) { rtree_node_pool().give(node); }

rtree_map_entry* rtree_item_entry_alloc() { return static_cast<rtree_map_entry*>(rtree_item_entry_pool().take()); }

rtree_map_entry* rtree_node_entry_alloc() { return static_cast<rtree_map_entry*>(rtree_node_entry_pool().take()); }

// ---- maps ----

namespace {

struct map_kind {
  uint32_t (*bucket)(uint32_t);
  uint32_t buckets;
  rtree_pool& (*pool)();
};
const map_kind item_kind{rtree_item_bucket, rtree_item_buckets, rtree_item_entry_pool};
const map_kind node_kind{rtree_node_bucket, rtree_node_buckets, rtree_node_entry_pool};

bool map_take(const map_kind& kind, rtree_map_entry** map, uint32_t key, rtree_map_entry** out) {
  for (rtree_map_entry** link = &map[kind.bucket(key)]; *link != nullptr; link = &(*link)->next) {
    rtree_map_entry* e = *link;
    if (e->key != key) continue;
    *link = e->next;
    e->next = nullptr;
    if (out != nullptr)
      *out = e;
    else
      kind.pool().give(e);
    return true;
  }
  return false;
}

rtree_map_entry* map_find(const map_kind& kind, rtree_map_entry* const* map, uint32_t key) {
  for (rtree_map_entry* e = map[kind.bucket(key)]; e != nullptr; e = e->next)
    if (e->key == key) return e;
  return nullptr;
}

bool map_set(const map_kind& kind, rtree_map_entry** map, uint32_t key, uint32_t value) {
  if (rtree_map_entry* e = map_find(kind, map, key)) {
    e->value = value;
    return true;
  }
  rtree_map_entry* e = static_cast<rtree_map_entry*>(kind.pool().take());
  if (e == nullptr) return false;
  rtree_map_entry*& head = map[kind.bucket(key)];
  e->key = key;
  e->value = value;
  e->next = head;
  head = e;
  return true;
}

void map_clear(const map_kind& kind, rtree_map_entry** map) {
  rtree_pool& pool = kind.pool();
  for (uint32_t b = 0; b < kind.buckets; ++b) {
    for (rtree_map_entry* e = map[b]; e != nullptr;) {
      rtree_map_entry* next = e->next;
      pool.give(e);
      e = next;
    }
    map[b] = nullptr;
  }
}

rtree_map_entry** map_alloc(uint32_t buckets) {
  auto* map = static_cast<rtree_map_entry**>(aligned_alloc(buckets * sizeof(rtree_map_entry*), 16, 0));
  if (map != nullptr) std::memset(map, 0, buckets * sizeof(rtree_map_entry*));
  return map;
}

}  // namespace

bool rtree_item_map_take(rtree_map_entry** map, const uint32_t* key, rtree_map_entry** out) {
  return map_take(item_kind, map, *key, out);
}
bool rtree_node_map_take(rtree_map_entry** map, const uint32_t* key, rtree_map_entry** out) {
  return map_take(node_kind, map, *key, out);
}
rtree_map_entry* rtree_item_map_find(rtree_map_entry* const* map, uint32_t key) {
  return map_find(item_kind, map, key);
}
rtree_map_entry* rtree_node_map_find(rtree_map_entry* const* map, uint32_t key) {
  return map_find(node_kind, map, key);
}
bool rtree_item_map_set(rtree_map_entry** map, uint32_t key, uint32_t value) {
  return map_set(item_kind, map, key, value);
}
bool rtree_node_map_set(rtree_map_entry** map, uint32_t key, uint32_t value) {
  return map_set(node_kind, map, key, value);
}
void rtree_item_map_clear(rtree_map_entry** map) { map_clear(item_kind, map); }
void rtree_node_map_clear(rtree_map_entry** map) { map_clear(node_kind, map); }

// ---- trees ----

void subdivision_tree_init(rtree_tree* tree, const vector3d& a, const vector3d& b) {
  const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  for (int axis = 0; axis < 3; ++axis) {
    const float lo = std::fmin(pa[axis], pb[axis]), hi = std::fmax(pa[axis], pb[axis]);
    const float half = (hi - lo) * 0.5f;
    tree->origin[axis] = lo + half;
    // A flat or unbounded axis keeps world units.
    tree->scale[axis] = half > 0.0f && std::isfinite(half) ? (rtree_quantum_limit - 1.0f) / half : 1.0f;
  }
  tree->origin[3] = 0.0f;
  tree->scale[3] = 0.0f;
}

void dynamic_rtree_init(rtree_tree* tree, const vector3d& a, const vector3d& b) {
  tree->item_map = map_alloc(rtree_item_buckets);
  tree->node_map = map_alloc(rtree_node_buckets);
  subdivision_tree_init(tree, a, b);
  tree->root = rtree_node_alloc(sizeof(rtree_node));
  tree->node_base = reinterpret_cast<uint8_t*>(tree->root);
  tree->height = 0;
  if (tree->root != nullptr) rtree_node_clear(tree->root);
}

void dynamic_rtree_clear(rtree_tree* tree) {
  if (tree->root != nullptr) rtree_free_subtree(tree, tree->root, 0);
  tree->height = 0;
  if (tree->item_map != nullptr) rtree_item_map_clear(tree->item_map);
  if (tree->node_map != nullptr) rtree_node_map_clear(tree->node_map);
  if (tree->root != nullptr) rtree_node_free(tree->root);
  if (tree->item_map != nullptr) aligned_free(tree->item_map);
  if (tree->node_map != nullptr) aligned_free(tree->node_map);
  tree->root = nullptr;
  tree->item_map = nullptr;
  tree->node_map = nullptr;
}

void dynamic_rtree_create(rtree_owner_record* owner, const vector3d& min, const vector3d& max) {
  owner->block = heap_alloc(16);
  if (owner->block != nullptr) std::memset(owner->block, 0, 16);
  owner->tree = static_cast<rtree_tree*>(heap_alloc_aligned(sizeof(rtree_tree), 16));
  if (owner->tree != nullptr) dynamic_rtree_init(owner->tree, min, max);
}

void dynamic_rtree_destroy(rtree_owner_record* owner) {
  if (owner->tree != nullptr) {
    dynamic_rtree_clear(owner->tree);
    heap_free(owner->tree);
    owner->tree = nullptr;
  }
  heap_free(owner->block);
  owner->block = nullptr;
}
