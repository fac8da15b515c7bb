#include "resources/params/param_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <new>
#include <vector>

#include "core/debug/debug.h"
#include "resources/mash/mash_info.h"
#include "win32/win_kernel.h"

namespace {

// Enters the list's lock for the length of a call.
struct list_lock {
  recursive_lock* lock;
  explicit list_lock(const param_list& list) : lock(&list.lock) { recursive_lock_enter(lock); }
  ~list_lock() { recursive_lock_release(lock); }
  list_lock(const list_lock&) = delete;
  list_lock& operator=(const list_lock&) = delete;
};

void set_found(bool* found, bool value) {
  if (found != nullptr) *found = value;
}

mash_ptr_vector<param_base>* new_entries() {
  void* block = mash_heap_alloc(sizeof(mash_ptr_vector<param_base>));
  if (block == nullptr) return nullptr;
  auto* v = ::new (block) mash_ptr_vector<param_base>();
  v->owns_elements = 1;
  return v;
}

void delete_entries(mash_ptr_vector<param_base>* v) {
  v->~mash_ptr_vector();
  mash_heap_free(v);
}

bool names_rise(const mash_ptr_vector<param_base>& v) {
  for (uint32_t i = 1; i < v.count; ++i)
    if (!(v.data[i - 1]->name < v.data[i]->name)) return false;
  return true;
}

// The rules a loaded list keeps beyond what the walk checks: each value's
// kind word is its class's (the getters answer by class, get_kind by the
// word), and no name is held twice (a search finds one value per name).
// Names out of order are put in order after loading (reset). The first
// broken rule is reported, once.
bool loaded_entries_keep_the_rules(const mash_ptr_vector<param_base>& v) {
  for (uint32_t i = 0; i < v.count; ++i) {
    const param_base* p = v.data[i];
    const uint32_t class_kind = param_kind_of_class(p->get_class_hash());
    if (p->kind != class_kind) {
      debug_printf("param_list: entry %u (0x%08x) has kind %u, its class kind %u\n", i, p->name, p->kind,
                   class_kind);
      return false;
    }
  }
  if (names_rise(v)) return true;
  std::vector<uint32_t> names(v.count);
  for (uint32_t i = 0; i < v.count; ++i) names[i] = v.data[i]->name;
  std::sort(names.begin(), names.end());
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (twice != names.end()) {
    debug_printf("param_list: the name 0x%08x is held twice\n", *twice);
    return false;
  }
  return true;
}

}  // namespace

param_list::~param_list() {
  if (owned && entries != nullptr) delete_entries(entries);
  entries = nullptr;
  cache = nullptr;
}

void param_list::unmash(mash_info& info, void* owner, uint32_t section) {
  entries = nullptr;
  note_change();
  if (!info.read_presence()) return;
  auto* v = reinterpret_cast<mash_ptr_vector<param_base>*>(
      info.take(section, 4, sizeof(mash_ptr_vector<param_base>)));
  if (v == nullptr) return;
  v->unmash_count(info, owner, section);
  v->unmash(info, owner, section);
  if (!info.ok()) return;  // the walk has reported it
  if (!loaded_entries_keep_the_rules(*v)) {
    // Already reported: the fault only stops the owner's load.
    info.fault = mash_fault_bad_count;
    return;
  }
  // The vector owns the loaded values: clearing it releases their members.
  v->owns_elements = 1;
  entries = v;
}

void param_list::reset() {
  lock.owner = 0;
  lock.count = 0;
  lock.padding = 0;
  // A vector made at run time (no pack image around it: no in-place extent)
  // stays the list's own through the reset; a loaded list's flag is only
  // what the pack held, so it is cleared.
  const bool made_here = entries != nullptr && owned != 0 && entries->in_place_extent == 0;
  if (entries != nullptr) {
    entries->post_unmash_elements();
    // A list written out of order is sorted here, once: every search after
    // this relies on rising names.
    if (!names_rise(*entries))
      std::sort(entries->data, entries->data + entries->count,
                [](const param_base* a, const param_base* b) { return a->name < b->name; });
  }
  cache = nullptr;
  owned = made_here ? 1 : 0;
  note_change();
}

void param_list::release() {
  cache = nullptr;
  if (entries == nullptr) return;
  if (owned)
    delete_entries(entries);
  else
    entries->clear();
  entries = nullptr;
  owned = 0;
  note_change();
}

namespace {

// Halving [lo, hi) over the sorted names, compared as unsigned numbers;
// names are unique, so the first equal one is the one.
param_base* binary_search(const mash_ptr_vector<param_base>* v, uint32_t name) {
  if (v == nullptr || v->data == nullptr) return nullptr;
  param_base* const* data = v->data;
  uint32_t lo = 0;
  uint32_t hi = v->count;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    param_base* at = data[mid];
    const uint32_t at_name = at->name;
    if (name == at_name) return at;
    if (name < at_name)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

}  // namespace

param_base* param_list::search(uint32_t name) const {
  param_base* at = binary_search(entries, name);
  if (at != nullptr) cache = at;
  return at;
}

const param_base* param_list::lookup_search(uint32_t name, const param_base* cached) const {
  param_base* at = binary_search(__atomic_load_n(&entries, __ATOMIC_ACQUIRE), name);
  if (at != nullptr && cached == nullptr) __atomic_store_n(&cache, at, __ATOMIC_RELAXED);
  return at;
}

// ---- the readers' slots ----

namespace {

constexpr uint32_t read_slot_count = 64;
param_read_slot read_slots[read_slot_count];
// Slots ever taken, from the first: what a writer looks through.
uint32_t read_slots_used = 0;
// Set once a thread's slot is given back or none was free: its reads all
// take the lock from then on.
__thread bool read_slot_refused = false;

// Gives the thread's slot back when the thread ends.
struct read_slot_keeper {
  param_read_slot* slot = nullptr;
  ~read_slot_keeper() {
    if (slot == nullptr) return;
    param_read_slot_of_thread = nullptr;
    read_slot_refused = true;
    // The slot changes hands through its word alone: a thread checker is
    // told that this thread's use of it comes before the next owner's.
    jq_checker::happens_before(slot);
    jq_checker::hide();
    __atomic_store_n(&slot->taken, 0u, __ATOMIC_RELEASE);
    jq_checker::unhide();
  }
};
thread_local read_slot_keeper read_slot_of_this_thread;

}  // namespace

__thread param_read_slot* param_read_slot_of_thread = nullptr;

param_read_slot* param_read_slot_take() {
  if (read_slot_refused) return nullptr;
  read_slot_refused = true;
  param_read_slot* mine = nullptr;
  jq_checker::hide();
  for (uint32_t i = 0; i < read_slot_count && mine == nullptr; ++i) {
    uint32_t free_word = 0;
    if (!__atomic_compare_exchange_n(&read_slots[i].taken, &free_word, 1u, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_RELAXED))
      continue;
    // Counted among the used slots before its first read names a list.
    uint32_t used = __atomic_load_n(&read_slots_used, __ATOMIC_SEQ_CST);
    while (used < i + 1 &&
           !__atomic_compare_exchange_n(&read_slots_used, &used, i + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    mine = &read_slots[i];
    __atomic_store_n(&mine->reading, static_cast<const param_list*>(nullptr), __ATOMIC_RELEASE);
  }
  jq_checker::unhide();
  if (mine == nullptr) return nullptr;
  jq_checker::happens_after(mine);
  read_slot_of_this_thread.slot = mine;
  param_read_slot_of_thread = mine;
  read_slot_refused = false;
  return mine;
}

void param_list::wait_for_unlocked_readers() const {
  const uint32_t used = __atomic_load_n(&read_slots_used, __ATOMIC_SEQ_CST);
  jq_checker::hide();
  for (uint32_t i = 0; i < used; ++i) {
    // A read without the lock is a search and a copy: it ends within a
    // few hundred instructions unless its thread is switched out.
    for (uint32_t tries = 0; __atomic_load_n(&read_slots[i].reading, __ATOMIC_SEQ_CST) == this; ++tries) {
      if (tries < 64) {
        __builtin_ia32_pause();
      } else {
        Sleep(0);
        jq_checker::still_hidden();
      }
    }
  }
  jq_checker::unhide();
}

// ---- reading ----

float param_list::get_float_plain(uint32_t name) const { return get_float(name, 0.0f, nullptr); }
int32_t param_list::get_int_plain(uint32_t name) const { return get_int(name, 0, nullptr); }
uint32_t* param_list::get_hash_plain(uint32_t* out, uint32_t name) const { return get_hash(out, name, 0, nullptr); }
vector3d* param_list::get_vector3d_plain(vector3d* out, uint32_t name) const {
  const vector3d zero(0.0f, 0.0f, 0.0f);
  return get_vector3d(out, name, &zero, nullptr);
}
float_variance* param_list::get_float_variance_plain(float_variance* out, uint32_t name) const {
  const float_variance zero = {0.0f, 0.0f};
  return get_float_variance(out, name, &zero, nullptr);
}
const char* param_list::get_string_plain(uint32_t name) const { return get_string(name, "", nullptr); }
param_block_creatable_class* param_list::get_class_plain(uint32_t name) const {
  return get_class(name, nullptr, nullptr);
}
uint32_t* param_list::get_entity_plain(uint32_t* out, uint32_t name) const {
  return get_entity(out, name, 0, nullptr);
}

namespace {

// A getter's read: without the lock when it can, else under it. take(value
// or null) copies out what the getter answers; it may run twice (the first
// copy overlapped a write) and the last run stands. A list that never held
// a value runs none: the getter's answer stays its "absent" one.
template <class Take>
void read_value(const param_list& list, uint32_t name, Take&& take) {
  if (__atomic_load_n(&list.entries, __ATOMIC_ACQUIRE) == nullptr) return;
  if (list.read_unlocked(name, take)) return;
  list_lock held(list);
  take(static_cast<const param_base*>(list.find(name)));
}

}  // namespace

int32_t param_list::get_int(uint32_t name, int32_t fallback, bool* found) const {
  bool hit = false;
  int32_t value = fallback;
  read_value(*this, name, [&](const param_base* p) {
    hit = p != nullptr;
    value = hit ? p->get_int() : fallback;
  });
  set_found(found, hit);
  return value;
}

uint32_t* param_list::get_hash(uint32_t* out, uint32_t name, uint32_t fallback, bool* found) const {
  bool hit = false;
  uint32_t value = fallback;
  read_value(*this, name, [&](const param_base* p) {
    hit = p != nullptr;
    value = fallback;
    if (hit) p->get_hash(&value);
  });
  set_found(found, hit);
  *out = value;
  return out;
}

vector3d* param_list::get_vector3d(vector3d* out, uint32_t name, const vector3d* fallback, bool* found) const {
  bool hit = false;
  vector3d value = fallback != nullptr ? *fallback : vector3d(0.0f, 0.0f, 0.0f);
  const vector3d otherwise = value;
  read_value(*this, name, [&](const param_base* p) {
    hit = p != nullptr;
    value = hit ? p->get_vector3d() : otherwise;
  });
  set_found(found, hit);
  *out = value;
  return out;
}

float_variance* param_list::get_float_variance(float_variance* out, uint32_t name, const float_variance* fallback,
                                               bool* found) const {
  bool hit = false;
  float_variance value = fallback != nullptr ? *fallback : float_variance{0.0f, 0.0f};
  const float_variance otherwise = value;
  read_value(*this, name, [&](const param_base* p) {
    hit = p != nullptr;
    value = hit ? p->get_float_variance() : otherwise;
  });
  set_found(found, hit);
  *out = value;
  return out;
}

const char* param_list::get_string(uint32_t name, const char* fallback, bool* found) const {
  list_lock held(*this);
  const param_base* p = find(name);
  set_found(found, p != nullptr);
  return p != nullptr ? p->get_string().c_str() : fallback;
}

param_block_creatable_class* param_list::get_class(uint32_t name, param_block_creatable_class* fallback,
                                                   bool* found) const {
  // The block's address, as under the lock: a block replaced later is the
  // caller's business either way.
  bool hit = false;
  param_block_creatable_class* value = fallback;
  read_value(*this, name, [&](const param_base* p) {
    hit = p != nullptr;
    value = hit ? p->get_class() : fallback;
  });
  set_found(found, hit);
  return value;
}

uint32_t* param_list::get_entity(uint32_t* out, uint32_t name, uint32_t fallback, bool* found) const {
  bool hit = false;
  uint32_t value = fallback;
  read_value(*this, name, [&](const param_base* p) {
    hit = p != nullptr;
    value = hit ? p->get_entity() : fallback;
  });
  set_found(found, hit);
  *out = value;
  return out;
}

bool param_list::has(uint32_t name) const {
  bool hit = false;
  read_value(*this, name, [&](const param_base* p) { hit = p != nullptr; });
  return hit;
}

uint32_t param_list::get_kind(uint32_t name) const {
  uint32_t kind = PARAM_ABSENT;
  read_value(*this, name, [&](const param_base* p) { kind = p != nullptr ? p->kind : PARAM_ABSENT; });
  return kind;
}

// ---- writing ----

void param_list::set_float(uint32_t name, float value) { set(param_float(name, value), update_mode); }
void param_list::set_int(uint32_t name, int32_t value) { set(param_int(name, value), update_mode); }
void param_list::set_hash(uint32_t name, uint32_t value) { set(param_hash(name, value), update_mode); }
void param_list::set_vector3d(uint32_t name, const vector3d& value) {
  set(param_vector3d(name, value), update_mode);
}
void param_list::set_float_variance(uint32_t name, const float_variance& value) {
  set(param_float_variance(name, value), update_mode);
}
void param_list::set_string(uint32_t name, const char* text) {
  set(param_string(name, mString(text)), update_mode);
}
void param_list::set_entity(uint32_t name, uint32_t handle) { set(param_entity(name, handle), update_mode); }

void param_list::set(const param_base& value, uint32_t mode) {
  list_lock held(*this);
  const bool update = mode != append_mode;
  if (update) {
    param_base* existing = find(value.name);
    if (existing != nullptr) {
      // Only a value of the same kind can take the new value; the stored
      // one keeps its value and kind.
      if (existing->kind == value.kind) {
        existing->assign(value);
        note_change();
      } else
        debug_printf("param_list: 0x%08x holds kind %u; a value of kind %u was not stored\n", value.name,
                     existing->kind, value.kind);
      return;
    }
  }
  param_base* copy = value.clone();
  if (copy == nullptr) return;
  // A new name moves the slots and may regrow the array.
  wait_for_unlocked_readers();
  if (entries == nullptr) {
    entries = new_entries();
    if (entries == nullptr) {
      delete copy;
      return;
    }
    owned = 1;
  }
  const uint32_t count = entries->count;
  if (update && count > 0 && entries->data[count - 1]->name > value.name) {
    uint32_t lo = 0;
    uint32_t hi = count;
    uint32_t mid = (lo + hi) / 2;
    while (lo < hi) {
      uint32_t at = entries->data[mid]->name;
      if (value.name < at)
        hi = mid;
      else if (value.name > at)
        lo = mid + 1;
      else
        break;
      mid = (lo + hi) / 2;
    }
    if (mid < count && entries->data[mid]->name < value.name) ++mid;
    if (entries->push_back(copy) == nullptr) {
      delete copy;
      cache = nullptr;
      return;
    }
    std::memmove(&entries->data[mid + 1], &entries->data[mid], (count - mid) * sizeof(param_base*));
    entries->data[mid] = copy;
  } else if (entries->push_back(copy) == nullptr) {
    delete copy;
  }
  cache = nullptr;
  note_change();
}

void param_list::reserve(uint32_t count) {
  list_lock held(*this);
  if (entries != nullptr && count <= entries->capacity) return;
  wait_for_unlocked_readers();
  if (entries == nullptr) {
    entries = new_entries();
    if (entries == nullptr) return;
    owned = 1;
  }
  entries->reserve(count);
}

void param_list::clear() {
  if (entries == nullptr) return;
  list_lock held(*this);
  wait_for_unlocked_readers();
  if (entries != nullptr) entries->clear();
  cache = nullptr;
  note_change();
}

void param_list::copy_from(const param_list& source) {
  if (&source == this) return;
  // Lower address first: a merge of a into b on one thread and of b into a
  // on another would otherwise each hold one lock and wait for the other.
  recursive_lock* first = &lock;
  recursive_lock* second = &source.lock;
  if (std::less<recursive_lock*>()(second, first)) std::swap(first, second);
  recursive_lock_enter(first);
  recursive_lock_enter(second);
  if (source.entries != nullptr) {
    const uint32_t mode = (entries == nullptr || entries->count == 0) ? append_mode : update_mode;
    reserve(source.entries->count);
    for (uint32_t i = 0; i < source.entries->count; ++i) {
      const param_base* v = source.entries->data[i];
      if (v != nullptr) set(*v, mode);
    }
  }
  recursive_lock_release(second);
  recursive_lock_release(first);
}

namespace {

// The factory's three classes, in the order they are tested, and the makers
// their areas gave.
constexpr uint32_t param_block_classes[3] = {mash_name_hash("als::cloned_anim_pool"),
                                             mash_name_hash("combo_move_data"),
                                             mash_name_hash("als::expression_animation_data")};
param_block_maker param_block_makers[3] = {};

}  // namespace

param_block_creatable_class* create_param_block_from_hash(uint32_t class_hash) {
  for (uint32_t i = 0; i < 3; ++i)
    if (param_block_classes[i] == class_hash)
      return param_block_makers[i] != nullptr ? param_block_makers[i]() : nullptr;
  return nullptr;
}

bool param_block_factory_set(uint32_t class_hash, param_block_maker make) {
  for (uint32_t i = 0; i < 3; ++i)
    if (param_block_classes[i] == class_hash) {
      param_block_makers[i] = make;
      return true;
    }
  return false;
}
