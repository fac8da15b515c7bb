#pragma once
// Root of every mashable class: the one word of a loaded object that is not
// data is its class table, which the fix-up restores from the class-name hash
// the image stores there (see resources/classes/mash_class_glue.h for the
// per-class glue and resources/mash/mash_object.h for reading objects).

#include <cstddef>
#include <cstdint>
#include <new>

#include "resources/classes/mash_name_hash.h"

struct mash_info;

// Selects the constructor that only sets the class table. A loaded object is
// "constructed" with it over its own bytes, so it must write no member: it
// runs each base's in-place constructor and leaves every field as it lies.
struct mash_in_place_t {
  explicit constexpr mash_in_place_t() = default;
};
inline constexpr mash_in_place_t mash_in_place{};

class mash_virtual_base {
 public:
  static constexpr const char* mash_class_name = "mash_virtual_base";
  static constexpr uint32_t mash_class_hash = mash_name_hash("mash_virtual_base");

  mash_virtual_base() {}
  explicit mash_virtual_base(mash_in_place_t) {}
  mash_virtual_base(const mash_virtual_base&) = delete;
  mash_virtual_base& operator=(const mash_virtual_base&) = delete;

  // The deleting form frees with the default heap; classes kept in pools
  // give their own operator delete.
  virtual ~mash_virtual_base();
  // Run-time set-up after the whole tree was fixed up.
  virtual void post_unmash();
  // For an object in pack memory: releases what it acquired since loading,
  // without destroying or freeing the object.
  virtual void release_members();
  // Fixes the object's own members up in place; the base class has none.
  virtual void unmash(mash_info& info, void* owner, uint32_t section);
  virtual uint32_t get_class_hash() const;
  virtual void copy_from(const mash_virtual_base& source);
  // True when hash names any base of the object's class, direct or indirect.
  virtual bool derives_from(uint32_t hash) const;
  // The object's own class or one of its bases. Never overridden.
  virtual bool is_a(uint32_t hash) const final;
  virtual uint32_t get_size() const;

  static void* operator new(size_t size);
  static void* operator new(size_t, void* at) noexcept { return at; }
  static void operator delete(void* block);
  static void operator delete(void*, void*) noexcept {}
};
static_assert(sizeof(mash_virtual_base) == 4);

// Looks the object's first word up as a class-name hash and, when the class
// registry holds a class table for it, stores the table there. Unchecked:
// readers of loaded data use mash_read_object (mash_object.h), which refuses
// what does not fit instead of calling through a wrong table. True when the
// table was restored.
bool mash_restore_vtable(void* object);

// Runs the object's post_unmash and returns it.
mash_virtual_base* mash_construct_loaded(mash_virtual_base* object);

// Chain test used by the glue's derives_from: true when hash is B's own hash
// or any of B's bases'.
template <class B>
constexpr bool mash_chain_has(uint32_t hash) {
  if (hash == B::mash_class_hash) return true;
  if constexpr (requires { typename B::mash_base_class; })
    return mash_chain_has<typename B::mash_base_class>(hash);
  else
    return false;
}
