// The named parameters of one owner (an animation state or category, an AI
// module or state, a combat move, an entity's script data): values sorted by
// unsigned name hash, found by binary search behind a one-entry cache and
// guarded by the list's own recursive lock, since AI jobs and the main thread
// read and write the same lists. Owners embed the list and call unmash,
// reset and release from their own record steps.
//
// Reads mostly go without the lock. Lists are read far more often than they
// are written, and many are read by every worker at once (a state graph
// node's, an animation state's): entering the lock writes its word, so the
// list's line would move between the workers at every read. A read without
// the lock writes nothing but the reading thread's own slot (and an empty
// cache, once):
//   - the thread names the list in its slot, then looks at the lock word and
//     the change count; with the lock held by anyone it reads under the lock;
//   - it searches and copies out what it needs, then looks again: the lock
//     taken or the count moved meanwhile means a write overlapped, and it
//     reads again under the lock;
//   - a write that moves or frees the storage (a new name, a cleared or
//     regrown vector) holds the lock and first waits until no slot names the
//     list, so a reader never touches freed memory or a half-moved array; a
//     value written in place does not wait (the count tells the reader).
// A thread that finds no free slot reads under the lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/params/param_values.h"

struct mash_info;
struct param_list;

// One thread's note of the list it is reading without the lock, alone on
// its line: only its thread writes it, and only writers that move or free a
// list's storage read it.
struct alignas(64) param_read_slot {
  const param_list* reading;  // null between reads
  uint32_t taken;             // 1 while a thread owns the slot
  uint8_t pad[56];
};
static_assert(sizeof(param_read_slot) == 64);

// The calling thread's slot (null until its first read).
extern __thread param_read_slot* param_read_slot_of_thread;
// The first read of a thread takes a free slot, given back when the thread
// ends; null when every slot is taken (that thread then reads under locks).
param_read_slot* param_read_slot_take();
inline param_read_slot* param_read_slot_mine() {
  param_read_slot* slot = param_read_slot_of_thread;
  return __builtin_expect(slot != nullptr, 1) ? slot : param_read_slot_take();
}

struct param_list {
  // Modes of set(): append without a lookup, or update / insert sorted.
  static constexpr uint32_t append_mode = 0xDEADBEEFu;
  static constexpr uint32_t update_mode = 0xCBADF00Du;

  mash_ptr_vector<param_base>* entries;  // null while empty and never set
  // Moves on at every write of the values (a set, merge, clear, release,
  // load or reset), under the lock: a reader that kept what it read with
  // this count may reuse it for as long as the count has not moved.
  uint32_t changes;
  mutable recursive_lock lock;
  mutable param_base* cache;  // the last value a search found
  uint8_t owned;              // 1: entries was allocated at run time
  uint8_t pad_29[3];

  param_list() : entries(nullptr), changes(0), lock{}, cache(nullptr), owned(0), pad_29{} {}
  ~param_list();
  param_list(const param_list&) = delete;
  param_list& operator=(const param_list&) = delete;

  // The owner's unmash step: a 0xAF marker, then the 4-aligned vector
  // header and the values, each read by its class hash. Without the marker
  // the list is empty. Values whose kind word is not their class's, or a
  // name held twice, fail the walk with one report; a list that fails is
  // left empty and never searched.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // The owner's post_unmash step: lock words zeroed, each value's
  // post_unmash, the values sorted by unsigned name when they were written
  // out of order, cache and owned flag cleared.
  void reset();
  // The owner's release_members step: the values released (run-time ones
  // destroyed), an owned vector freed; entries becomes null.
  void release();

  // Plain getters: the value's own-kind getter, or the kind's default.
  float get_float_plain(uint32_t name) const;
  int32_t get_int_plain(uint32_t name) const;
  uint32_t* get_hash_plain(uint32_t* out, uint32_t name) const;
  vector3d* get_vector3d_plain(vector3d* out, uint32_t name) const;
  float_variance* get_float_variance_plain(float_variance* out, uint32_t name) const;
  const char* get_string_plain(uint32_t name) const;
  param_block_creatable_class* get_class_plain(uint32_t name) const;
  uint32_t* get_entity_plain(uint32_t* out, uint32_t name) const;

  // With a default (a null default pointer reads as zero); *found (when
  // given) tells whether the name exists,
  // whatever its kind. A value of another kind reads as its getter's
  // default (an int read as a float gives 0.0, found).
  float get_float(uint32_t name, float fallback, bool* found) const;  // written out below
  int32_t get_int(uint32_t name, int32_t fallback, bool* found) const;
  uint32_t* get_hash(uint32_t* out, uint32_t name, uint32_t fallback, bool* found) const;
  vector3d* get_vector3d(vector3d* out, uint32_t name, const vector3d* fallback, bool* found) const;
  float_variance* get_float_variance(float_variance* out, uint32_t name, const float_variance* fallback,
                                     bool* found) const;
  const char* get_string(uint32_t name, const char* fallback, bool* found) const;
  param_block_creatable_class* get_class(uint32_t name, param_block_creatable_class* fallback, bool* found) const;
  uint32_t* get_entity(uint32_t* out, uint32_t name, uint32_t fallback, bool* found) const;
  // get_float and get_int for a thread that holds the lock already: the
  // value at once, with the same answer (a read without the lock would only
  // find the lock taken and read again under it).
  float get_float_held(uint32_t name, float fallback) const;
  int32_t get_int_held(uint32_t name, int32_t fallback) const;

  // The write count, read without the lock (see `changes`): read it before
  // the values it is to stand for.
  uint32_t change_count() const { return __atomic_load_n(&changes, __ATOMIC_ACQUIRE); }
  // The count moved on; by the writers, holding the lock.
  void note_change() { __atomic_store_n(&changes, changes + 1, __ATOMIC_RELEASE); }

  bool has(uint32_t name) const;
  // The value's kind (0-8); PARAM_ABSENT (9) for a name that does not exist.
  uint32_t get_kind(uint32_t name) const;

  // Setters: a temporary value of the kind, copied by set().
  void set_float(uint32_t name, float value);
  // set_float for the frame loops that write their working values every
  // frame: a float already held under the name takes the value in place
  // (written out below); anything else (no such name, another kind) goes
  // through set_float. The same result and count as set_float either way.
  void write_float(uint32_t name, float value);
  // write_float for a thread that holds the lock already.
  void write_float_held(uint32_t name, float value);
  void set_int(uint32_t name, int32_t value);
  void set_hash(uint32_t name, uint32_t value);
  void set_vector3d(uint32_t name, const vector3d& value);
  void set_float_variance(uint32_t name, const float_variance& value);
  void set_string(uint32_t name, const char* text);
  void set_entity(uint32_t name, uint32_t handle);

  // Stores a copy of `value` under its own name (see the modes above). A
  // name held with another kind keeps its value and kind (reported).
  void set(const param_base& value, uint32_t mode);
  // Merges the other list's values into this one: appended in the source's
  // order into an empty list, else updated or inserted name by name. Both
  // locks are held, taken in address order so that two merges in opposite
  // directions cannot wait on each other.
  void copy_from(const param_list& source);
  // Creates the entries vector when there is none and grows it to `count`.
  void reserve(uint32_t count);
  // Destroys the run-time values, releases those in pack data and empties
  // the vector (which stays); nothing for a list that never had one.
  void clear();

  // The value of that name, or null; the caller holds the lock. A hit is
  // remembered in the cache, which answers the next search of that name.
  param_base* find(uint32_t name) const {
    if (cache != nullptr && cache->name == name) return cache;
    return search(name);
  }
  // The binary search behind the cache, filling it on a hit.
  param_base* search(uint32_t name) const;
  // The search of a read without the lock: the cache, then the binary
  // search, which fills the cache only while it is empty.
  const param_base* lookup(uint32_t name) const {
    // Whatever the cache holds is a value of the list: a write that removes
    // or moves values waits for this read and then empties it.
    const param_base* cached = __atomic_load_n(&cache, __ATOMIC_RELAXED);
    if (cached != nullptr && cached->name == name) return cached;
    return lookup_search(name, cached);
  }
  // The binary search behind it, filling the cache only while it is empty
  // (`cached`, as the read found it): a list read by many threads under
  // several names would otherwise have its line written at every read.
  const param_base* lookup_search(uint32_t name, const param_base* cached) const;
  // When the name exists with that kind, read(value) runs and the answer is
  // true; otherwise false. Values of the plain kinds are read without the
  // lock and handed to read as a copy; the others are read under the lock.
  template <class Read>
  bool read_if_kind(uint32_t name, uint32_t kind, Read&& read) const {
    // A list that never held a value has nothing to read (most states and
    // categories name few parameters, and most reads miss).
    if (__atomic_load_n(&entries, __ATOMIC_ACQUIRE) == nullptr) return false;
    switch (kind) {
      case PARAM_FLOAT: return read_copy_if_kind<param_float>(name, kind, read);
      case PARAM_INT: return read_copy_if_kind<param_int>(name, kind, read);
      case PARAM_HASH: return read_copy_if_kind<param_hash>(name, kind, read);
      case PARAM_VECTOR3D: return read_copy_if_kind<param_vector3d>(name, kind, read);
      default: return read_locked_if_kind(name, kind, read);
    }
  }
  uint32_t size() const { return entries != nullptr ? entries->count : 0; }

  // A read without the lock (see the top of this file): look(value or null)
  // copies out what it needs; true when the copy stands, false when the
  // caller is to read again under the lock (a write overlapped, the lock was
  // held, or the thread has no slot). look must not read another list.
  template <class Look>
  bool read_unlocked(uint32_t name, Look&& look) const;
  // Whether any thread holds the lock (the owner word read in halves, as
  // recursive_lock_enter reads it).
  bool lock_taken() const {
    const uint32_t* words = reinterpret_cast<const uint32_t*>(&lock.owner);
    return (__atomic_load_n(&words[0], __ATOMIC_SEQ_CST) | __atomic_load_n(&words[1], __ATOMIC_SEQ_CST)) != 0;
  }
  // By a write that moves or frees the storage, holding the lock: returns
  // once no thread is reading the list without the lock. Readers that come
  // later see the lock taken and wait for it.
  void wait_for_unlocked_readers() const;

 private:
  // A float read of a value (a value of another kind reads as its getter
  // gives it), or the fallback for none.
  static float float_of(const param_base* at, float fallback) {
    if (at == nullptr) return fallback;
    return at->kind == PARAM_FLOAT ? static_cast<const param_float*>(at)->value : at->get_float();
  }
  // A float already held under the name takes the value in place, moving
  // the count; false when the name holds no float. The caller holds the lock.
  bool write_float_in_place(uint32_t name, float value) {
    param_base* p = find(name);
    if (p == nullptr || p->kind != PARAM_FLOAT) return false;
    static_cast<param_float*>(p)->value = value;
    note_change();
    return true;
  }
  template <class Read>
  bool read_locked_if_kind(uint32_t name, uint32_t kind, Read& read) const {
    recursive_lock_enter(&lock);
    const param_base* p = find(name);
    const bool hit = p != nullptr && p->kind == kind;
    if (hit) read(*p);
    recursive_lock_release(&lock);
    return hit;
  }
  // A value's kind always names its class (loading checks it), so a value of
  // the kind is one of Value, whose plain value is copied out without the
  // lock; read sees a copy with the same name and value.
  template <class Value, class Read>
  bool read_copy_if_kind(uint32_t name, uint32_t kind, Read& read) const {
    bool hit = false;
    decltype(Value::value) value{};
    if (!read_unlocked(name, [&](const param_base* p) {
          hit = p != nullptr && p->kind == kind;
          if (hit) value = static_cast<const Value*>(p)->value;
        }))
      return read_locked_if_kind(name, kind, read);
    if (!hit) return false;
    const Value copy(name, value);
    read(static_cast<const param_base&>(copy));
    return true;
  }
};

template <class Look>
inline bool param_list::read_unlocked(uint32_t name, Look&& look) const {
  param_read_slot* slot = param_read_slot_mine();
  if (slot == nullptr) return false;
  // The reads below may overlap a write of a value in place, which the
  // second look at the count discards: a thread checker is not shown them.
  jq_checker::hide();
  // Naming the list first (a full barrier), then the lock word: a writer
  // that moves the storage takes the lock first, then reads the slots, so
  // either it sees this read and waits, or this read sees the lock.
  (void)__atomic_exchange_n(&slot->reading, this, __ATOMIC_SEQ_CST);
  const uint32_t before = __atomic_load_n(&changes, __ATOMIC_SEQ_CST);
  bool stands = false;
  if (!lock_taken()) {
    look(lookup(name));
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    stands = !lock_taken() && __atomic_load_n(&changes, __ATOMIC_SEQ_CST) == before;
  }
  __atomic_store_n(&slot->reading, static_cast<const param_list*>(nullptr), __ATOMIC_RELEASE);
  jq_checker::unhide();
  return stands;
}

// The commonest read of all, written out where it is used: the read
// without the lock, the cache and a float value's own field, with no call
// on the way (a value's kind always names its class; loading checks it).
// Only a miss of the cache calls the search.
inline float param_list::get_float(uint32_t name, float fallback, bool* found) const {
  const param_base* p = nullptr;
  float value = fallback;
  const auto take = [&](const param_base* at) {
    p = at;
    value = float_of(at, fallback);
  };
  if (__atomic_load_n(&entries, __ATOMIC_ACQUIRE) != nullptr && !read_unlocked(name, take)) {
    recursive_lock_enter(&lock);
    take(find(name));
    recursive_lock_release(&lock);
  }
  if (found != nullptr) *found = p != nullptr;
  return value;
}

inline void param_list::write_float(uint32_t name, float value) {
  if (__atomic_load_n(&entries, __ATOMIC_ACQUIRE) != nullptr) {
    recursive_lock_enter(&lock);
    const bool written = write_float_in_place(name, value);
    recursive_lock_release(&lock);
    if (written) return;
  }
  set_float(name, value);
}

inline float param_list::get_float_held(uint32_t name, float fallback) const {
  return entries != nullptr ? float_of(find(name), fallback) : fallback;
}

inline int32_t param_list::get_int_held(uint32_t name, int32_t fallback) const {
  const param_base* p = entries != nullptr ? find(name) : nullptr;
  return p != nullptr ? p->get_int() : fallback;
}

inline void param_list::write_float_held(uint32_t name, float value) {
  if (entries == nullptr || !write_float_in_place(name, value)) set_float(name, value);
}

static_assert(sizeof(param_list) == 32);
static_assert(offsetof(param_list, changes) == 4);
static_assert(offsetof(param_list, lock) == 8);
static_assert(offsetof(param_list, cache) == 24);
static_assert(offsetof(param_list, owned) == 28);

// Kind an animation state machine answers for a parameter that neither its
// state's list nor its category's holds.
inline constexpr uint32_t param_kind_none = 13;

// A new parameter block of that class, or null for a class outside the
// factory's table or one whose area has not given its maker yet.
param_block_creatable_class* create_param_block_from_hash(uint32_t class_hash);

// The maker of one of the factory's classes, given by the area that builds
// the class when it binds its classes (the factory lies below them). False
// for a class outside the table.
using param_block_maker = param_block_creatable_class* (*)();
bool param_block_factory_set(uint32_t class_hash, param_block_maker make);

// The animation behaviour module's four forwarding operations into an
// actor's animation layers (set a scalar or vector variable with its set
// flag, the layer's current state name, whether the layer has a state) are
// the AI's (ai/locomotion/als_inode.h); its variables are numbered as the
// animation states'.
