// The named parameters of one owner (an animation state or category, an AI
// module or state, a combat move, an entity's script data): values sorted by
// unsigned name hash, found by binary search behind a one-entry cache and
// guarded by the list's own recursive lock, since AI jobs and the main thread
// read and write the same lists. Owners embed the list and call unmash,
// reset and release from their own record steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/params/param_values.h"

struct mash_info;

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
  // The binary search behind the cache.
  param_base* search(uint32_t name) const;
  // Under one hold of the lock: when the name exists with that kind,
  // read(value) runs and the answer is true; otherwise false.
  template <class Read>
  bool read_if_kind(uint32_t name, uint32_t kind, Read&& read) const {
    // A list that never held a value has nothing to lock for (most states
    // and categories name few parameters, and most reads miss).
    if (__atomic_load_n(&entries, __ATOMIC_ACQUIRE) == nullptr) return false;
    recursive_lock_enter(&lock);
    const param_base* p = find(name);
    const bool hit = p != nullptr && p->kind == kind;
    if (hit) read(*p);
    recursive_lock_release(&lock);
    return hit;
  }
  uint32_t size() const { return entries != nullptr ? entries->count : 0; }
};

// The commonest read of all, written out where it is used: the lock's fast
// path, the cache and a float value's own field, with no call on the way
// (a value's kind always names its class; loading checks it). Only a miss
// of the cache calls the search.
inline float param_list::get_float(uint32_t name, float fallback, bool* found) const {
  recursive_lock_enter(&lock);
  const param_base* p = find(name);
  if (found != nullptr) *found = p != nullptr;
  float value = fallback;
  if (p != nullptr) value = p->kind == PARAM_FLOAT ? static_cast<const param_float*>(p)->value : p->get_float();
  recursive_lock_release(&lock);
  return value;
}

inline void param_list::write_float(uint32_t name, float value) {
  if (__atomic_load_n(&entries, __ATOMIC_ACQUIRE) != nullptr) {
    recursive_lock_enter(&lock);
    param_base* p = find(name);
    if (p != nullptr && p->kind == PARAM_FLOAT) {
      static_cast<param_float*>(p)->value = value;
      note_change();
      recursive_lock_release(&lock);
      return;
    }
    recursive_lock_release(&lock);
  }
  set_float(name, value);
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

// TODO(ai): the animation behaviour module's four forwarding operations into
// an actor's animation layers (set a scalar or vector variable with its set
// flag, the layer's current state name, whether the layer has a state) come
// with that module; its variables are numbered as the animation states'.
