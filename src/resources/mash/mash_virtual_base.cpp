/*
 * Gives the root class neutral defaults, so a class overrides only what it needs, and turns loaded
 * bytes into a usable object. mash_restore_vtable has to succeed before any virtual call on a
 * loaded object, including the one in mash_construct_loaded.
 */
#include "resources/mash/mash_virtual_base.h"

#include <cstring>

#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_memory.h"

mash_virtual_base::~mash_virtual_base() {}
void mash_virtual_base::post_unmash() {}
void mash_virtual_base::release_members() {}
void mash_virtual_base::unmash(mash_info&, void*, uint32_t) {}
uint32_t mash_virtual_base::get_class_hash() const { return mash_class_hash; }
void mash_virtual_base::copy_from(const mash_virtual_base&) {}
bool mash_virtual_base::derives_from(uint32_t) const { return false; }
// derives_from covers the bases only, so the object's own hash is compared first.
bool mash_virtual_base::is_a(uint32_t hash) const {
  return get_class_hash() == hash || derives_from(hash);
}
uint32_t mash_virtual_base::get_size() const { return sizeof(mash_virtual_base); }

void* mash_virtual_base::operator new(size_t size) {
  void* block = mash_heap_alloc(static_cast<uint32_t>(size));
  // A plain operator new must not return null, or the constructor would run on it.
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void mash_virtual_base::operator delete(void* block) { mash_heap_free(block); }

// Replaces the hash with the table, so it works once per object: a second call would look up the
// table's address as a hash. On false the object is unchanged.
bool mash_restore_vtable(void* object) {
  uint32_t hash;
  std::memcpy(&hash, object, sizeof(hash));
  const mash_class_entry* entry = mash_class_registry::find(hash);
  if (entry == nullptr || entry->vtable == nullptr) return false;
  std::memcpy(object, &entry->vtable, sizeof(entry->vtable));
  return true;
}

mash_virtual_base* mash_construct_loaded(mash_virtual_base* object) {
  object->post_unmash();
  return object;
}
