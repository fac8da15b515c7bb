#include "ai/pathfinding/search/astar_search_record.h"

#include <cstring>
#include <thread>

#include "core/jobs/job_queue.h"
#include "core/jobs/job_section.h"

#include "ai/pathfinding/search/astar_search_run.h"

// ---- the entry pool ------------------------------------------------------------

astar_node_pool::astar_node_pool(uint32_t capacity) : slots_(capacity == 0 ? 1 : capacity), capacity_(capacity) {
  if (capacity_ == 0) capacity_ = 1;
  touched_ = capacity_;
  used_bit_ = 2;
  while (used_bit_ < capacity_) used_bit_ <<= 1;
  mask_ = used_bit_ - 1;
  generation_step_ = 2 * used_bit_;
  reset();
}

void astar_node_pool::reset() {
  recursive_lock_guard held(&lock_);
  in_use_ = 0;
  // Slots at and above the high-water mark still hold their index.
  for (uint32_t i = 0; i < touched_; ++i) slots_[i].word = i;
  touched_ = 0;
  free_fill_ = 0;
  for (uint32_t i = 0; i < capacity_ && free_fill_ < cache_room; ++i) free_cache_[free_fill_++] = static_cast<int32_t>(i);
  scan_from_ = static_cast<uint32_t>(free_fill_) % capacity_;
}

bool astar_node_pool::refill_free_cache() {
  // Refill from where the last refill stopped: the slots before it were
  // handed out in order and come free again only one by one.
  for (uint32_t looked = 0; looked < capacity_ && free_fill_ < cache_room; ++looked) {
    const uint32_t i = scan_from_;
    scan_from_ = scan_from_ + 1 == capacity_ ? 0 : scan_from_ + 1;
    if ((slots_[i].word & used_bit_) == 0) free_cache_[free_fill_++] = static_cast<int32_t>(i);
  }
  return free_fill_ != 0;
}

void astar_node_pool::free(uint32_t id) {
  recursive_lock_guard held(&lock_);
  const uint32_t index = id & mask_;
  slots_[index].word &= ~used_bit_;
  if (free_fill_ < cache_room) free_cache_[free_fill_++] = static_cast<int32_t>(index);
  --in_use_;
}

namespace {
// Static initialisation runs on the thread the process started on.
const std::thread::id process_main_thread = std::this_thread::get_id();
}  // namespace

bool astar_on_main_thread() { return std::this_thread::get_id() == process_main_thread; }

bool astar_node_fields_usable() { return astar_on_main_thread() && !jq_on_worker_thread() && jq_no_section_open(); }

astar_node_pool* astar_default_pool() {
  static astar_node_pool pool(astar_node_pool::standard_capacity);
  return &pool;
}

// ---- the node table --------------------------------------------------------------

uint32_t astar_node_table::slot_of(const void* node) const {
  // Nodes lie at least four bytes apart: the low bits carry nothing.
  const uint32_t key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node) >> 2);
  return (key * 2654435761u) & static_cast<uint32_t>(index_.size() - 1);
}

void astar_node_table::reserve(uint32_t records) {
  if (records > records_.capacity()) records_.reserve(records);
  uint32_t want = 16;
  while (want < 2 * records) want <<= 1;
  if (want <= index_.size()) return;
  index_.assign(want, 0);
  missed_node_ = nullptr;
  used_.clear();
  used_.reserve(want / 2);
  // The records keep their places; only the index is laid out again.
  for (uint32_t i = 0; i < records_.size(); ++i) {
    const uint32_t mask = want - 1;
    uint32_t at = slot_of(records_[i].node);
    while (index_[at] != 0) at = (at + 1) & mask;
    index_[at] = i + 1;
    used_.push_back(at);
  }
}

astar_node_table::record* astar_node_table::insert(void* node) {
  if (2 * (records_.size() + 1) > index_.size()) reserve(static_cast<uint32_t>(records_.size()) + 1);
  const uint32_t mask = static_cast<uint32_t>(index_.size() - 1);
  uint32_t start = slot_of(node);
  if (node == missed_node_ && missed_slot_ < index_.size() && index_[missed_slot_] == 0) start = missed_slot_;
  missed_node_ = nullptr;
  for (uint32_t at = start;; at = (at + 1) & mask) {
    const uint32_t i = index_[at];
    if (i == 0) {
      records_.push_back(record{node, 0, {0, 0}});
      index_[at] = static_cast<uint32_t>(records_.size());
      used_.push_back(at);
      return &records_.back();
    }
    if (records_[i - 1].node == node) return &records_[i - 1];
  }
}

astar_node_table::record* astar_node_table::find(const void* node) const {
  if (records_.empty()) return nullptr;
  const uint32_t mask = static_cast<uint32_t>(index_.size() - 1);
  for (uint32_t at = slot_of(node);; at = (at + 1) & mask) {
    const uint32_t i = index_[at];
    if (i == 0) {
      missed_node_ = node;
      missed_slot_ = at;
      return nullptr;
    }
    if (records_[i - 1].node == node) return const_cast<record*>(&records_[i - 1]);
  }
}

void astar_node_table::clear() {
  missed_node_ = nullptr;
  for (uint32_t at : used_) index_[at] = 0;
  used_.clear();
  records_.clear();
}

// ---- the search ----------------------------------------------------------------

astar_search_record::astar_search_record() = default;

astar_search_record::~astar_search_record() {
  clear();
  pool = nullptr;
}

bool astar_search_record::accept_node(void* node, uint32_t entry_id, uint32_t) {
  node_table.insert(node)->entry_id = entry_id;
  return true;
}

uint32_t astar_search_record::find_entry(void* node) {
  const astar_node_table::record* r = node_table.find(node);
  return r != nullptr ? r->entry_id : 0;
}

uint32_t* astar_search_record::first_neighbor(void* node) {
  astar_node_table::record* r = node_table.find(node);
  if (r == nullptr) return nullptr;
  r->cursor[0] = 0;
  r->cursor[1] = 0;
  return r->cursor;
}

void astar_search_record::on_pool_overflow() {}

void astar_search_record::begin(void* start, void* goal_node, std::vector<void*>* list, astar_node_pool* node_pool,
                                bool stop_flag) {
  // A search begun again before its run finished leaves no entries behind
  // for the new one to mistake for its own.
  if (pool != nullptr && pool->in_use() != 0) clear();
  goal = goal_node;
  best = nullptr;
  stop_on_pool_overflow = stop_flag ? 1 : 0;
  overflow_count = 0;
  pop_count = 0;
  if (node_pool == nullptr) {
    if (astar_on_main_thread()) {
      node_pool = astar_default_pool();
    } else {
      if (own_pool_ == nullptr) own_pool_ = std::make_unique<astar_node_pool>(astar_node_pool::standard_capacity);
      node_pool = own_pool_.get();
    }
  }
  pool = node_pool;
  open_list.clear();
  result_list = list;
  done = 0;
  found = 0;
  // Every node the search can reach has a pool entry, so the table made
  // big enough for the pool never moves its records while a node's cursor
  // is in use.
  node_table.reserve(pool->capacity());
  uint32_t status = 0;
  add_or_relax(start, 0, 0.0f, &status);
}

void astar_search_record::add_or_relax(void* node, uint32_t parent_id, float cost, uint32_t* status) {
  recursive_lock_guard held(pool->lock());
  add_or_relax_as(*this, node, parent_id, cost, status);
}

bool astar_search_record::run(uint32_t budget) { return run_as(*this, budget); }

void astar_search_record::collect_path(uint32_t id) {
  if (result_list == nullptr) return;
  // A chain longer than the pool has a loop: it cannot come from a search.
  for (uint32_t links = 0; links < pool->capacity(); ++links) {
    const astar_entry* e = entry_of(id);
    result_list->push_back(e->node);
    if (e->parent_id == 0) break;
    id = e->parent_id;
  }
}

void astar_search_record::clear() {
  if (pool != nullptr) {
    recursive_lock_guard held(pool->lock());
    if (node_table.size() == 0) {
      for (uint32_t i = 0; i < pool->touched(); ++i)
        if (const astar_entry* e = pool->slot_entry_held(i)) accept_node(e->node, 0, 0);
    }
    pool->reset();
  }
  node_table.clear();
}
