#pragma once
// The handler of a mashed resource class T: the object is fixed up in place
// inside the pack's memory, T's after-load step runs, and on unload T's
// release step. T is a plain class (no class table: its first word is data)
// with
//   void unmash(mash_info& info, void* owner, uint32_t section);  // fixes its members in place
//   void post_unmash();      // clears word 0, runs the members' after-load steps
//   void release_members();  // releases what the members hold outside the block
// and, optionally,
//   bool check_loaded(char* why, uint32_t why_size) const;  // after the walk:
//        false refuses the block (reported with the reason; the walk acquired nothing)
// After a load the object's first word holds the resource's name hash for
// as long as the entry stays loaded.
//
// A block whose walk faults is reported and left out: its entry loses its
// data pointer, so no lookup finds a half-fixed object and its unload does
// nothing.

#include <cstdint>
#include <type_traits>

#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"

// Reports a block that could not be fixed up and takes it out of reach.
void resource_load_failed(resource_entry* entry, const char* why);

// The load path of the template: the object at the first 4-aligned place of
// the in-place section, object_size bytes, fixed by T's unmash and
// post_unmash, its first word set to the entry's name hash. It must be the
// object the directory's fix-up stored for the entry (the one its release
// and every lookup use). Null on a fault.
template <class T>
T* unmash_resource(resource_entry* entry, uint32_t object_size = sizeof(T)) {
  static_assert(!std::is_polymorphic_v<T>, "a resource root's first word is data");
  if (entry->data == nullptr) return nullptr;
  if ((reinterpret_cast<uintptr_t>(entry->data) & 3u) != 0) {
    resource_load_failed(entry, "block header off a word boundary");
    return nullptr;
  }
  mash_info info(2, entry->data, entry->size, true);
  if (!info.ok()) {
    resource_load_failed(entry, "bad block header");
    return nullptr;
  }
  info.header->in_use = 1;
  T* object = reinterpret_cast<T*>(info.take(0, 4, object_size));
  if (object == nullptr) {
    resource_load_failed(entry, "block smaller than its object");
    return nullptr;
  }
  if (reinterpret_cast<void*>(object) != entry->get_object()) {
    resource_load_failed(entry, "its header's root offset names other bytes than its object");
    return nullptr;
  }
  object->unmash(info, nullptr, 0);
  if (!info.ok()) {
    resource_load_failed(entry, "members outside the block");
    return nullptr;
  }
  if constexpr (requires(const T& t, char* why, uint32_t n) { t.check_loaded(why, n); }) {
    char why[192] = {};
    if (!object->check_loaded(why, sizeof(why))) {
      resource_load_failed(entry, why);
      return nullptr;
    }
  }
  object->post_unmash();
  *reinterpret_cast<uint32_t*>(object) = entry->name;
  return object;
}

// The unload path: loaded flag cleared, T's release step on the object that
// the load fixed up (the entry's stored object). A block the load did not
// fix up (never loaded, or left out) is not touched.
template <class T>
void release_resource(resource_entry* entry) {
  if (entry->data == nullptr || entry->get_object() == nullptr) return;
  auto* header = reinterpret_cast<mash_header*>(entry->data);
  if (header->in_use == 0) return;
  header->in_use = 0;
  reinterpret_cast<T*>(entry->get_object())->release_members();
}

template <class T>
class mashable_resource_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override {
    if (!unloading)
      unmash_resource<T>(entry);
    else
      release_resource<T>(entry);
    return 0;
  }
};

// Stand-in for a resource class whose owning area has not built it yet:
// the block is placed and its loaded flag kept like any mashed resource,
// but its members are not walked.
struct resource_placeholder {
  uint32_t name;
  void unmash(mash_info& info, void* owner, uint32_t section) {}
  void post_unmash() { name = 0; }
  void release_members() {}
};

class placeholder_resource_handler : public resource_handler_base {
 public:
  placeholder_resource_handler(worldly_pack_slot* owner_slot, uint32_t type_index, uint32_t size)
      : resource_handler_base(owner_slot, type_index), object_size(size) {}
  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override {
    if (!unloading)
      unmash_resource<resource_placeholder>(entry, object_size);
    else
      release_resource<resource_placeholder>(entry);
    return 0;
  }
  uint32_t object_size;
};

// Object size of each mashed type's class (0 for types served otherwise).
uint32_t resource_object_size(uint32_t type);
