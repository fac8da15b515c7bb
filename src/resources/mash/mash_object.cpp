#include "resources/mash/mash_object.h"

#include <atomic>
#include <cstring>

#include "resources/classes/mash_class_registry.h"
#include "resources/classes/mash_class_table.h"

namespace {

// The registry's table for a stored first word, or null with the fault
// recorded. The word is a class hash, or already a class table when these
// bytes are a copy of bytes that were fixed up before.
const void* class_table_for(mash_info& info, uint32_t hash, uint32_t& alignment) {
  const mash_class_entry* entry = mash_class_registry::find(hash);
  if (entry == nullptr) {
    const void* word;
    std::memcpy(&word, &hash, sizeof(word));
    if (const mash_class_entry* fixed = mash_class_registry::find_by_table(word)) {
      alignment = fixed->alignment;
      return word;
    }
    // A registered class of the list that was never entered is still a real
    // class, only not built; an abstract base never has objects of its own.
    const mash_class_info* listed = mash_class_info_find(hash);
    info.fail(listed && listed->registered ? mash_fault_unbuilt_class : mash_fault_unknown_class);
    return nullptr;
  }
  if (entry->vtable == nullptr) {
    info.fail(mash_fault_unbuilt_class);
    return nullptr;
  }
  alignment = entry->alignment;
  return entry->vtable;
}

// An object is used where it lies: the class that is made, not the one the
// reader asked for, says how it must be aligned.
bool placed_aligned(const uint8_t* p, uint32_t alignment) {
  return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
}

// The registry entries of classes whose objects were read lately, by hash:
// a load is mostly objects of a few classes, so most objects find their
// class here in one compare instead of a registry probe. Only entries with
// a table of their own class are kept; the registry never moves or changes
// such an entry again, so a slot may be read and replaced by any thread.
std::atomic<const mash_class_entry*> recent_own_classes[64];

const mash_class_entry* own_class_entry(uint32_t hash) {
  std::atomic<const mash_class_entry*>& slot = recent_own_classes[(hash * 2654435769u) >> 26];
  const mash_class_entry* entry = slot.load(std::memory_order_acquire);
  if (entry != nullptr && entry->hash == hash) return entry;
  entry = mash_class_registry::find(hash);
  if (entry == nullptr || entry->vtable == nullptr || !entry->is_own_class) return nullptr;
  slot.store(entry, std::memory_order_release);
  return entry;
}

}  // namespace

mash_virtual_base* mash_read_object(mash_info& info, uint32_t declared_hash, void* owner,
                                    uint32_t section) {
  // skip_padding() and room() in one pass over the cursor: a fix-up reads
  // an object here for every element of every pointer vector.
  if (section > 1) {
    info.fail(mash_fault_bad_section);
    return nullptr;
  }
  if (!info.ok()) return nullptr;
  const uint32_t end = info.size[section];
  uint32_t at = info.cursor[section];
  while (at < end && *info.address(section, at) == mash_fill) ++at;
  // An object whose own first byte is 0xA1 was skipped into; it starts at a
  // multiple of 4, so rounding down finds it again.
  at &= ~3u;
  info.cursor[section] = at;
  const uint32_t room = at > end ? 0 : end - at;
  if (room < sizeof(uint32_t)) {
    info.fail(mash_fault_overrun);
    return nullptr;
  }
  uint8_t* p = info.address(section, at);
  uint32_t hash;
  std::memcpy(&hash, p, sizeof(hash));
  // The common case, an object of exactly the declared class: the registry
  // already knows its table and size, so no call through the table is needed
  // to check it.
  if (hash == declared_hash) {
    if (const mash_class_entry* entry = own_class_entry(hash)) {
      if (entry->size < sizeof(uint32_t) || entry->size > room) {
        info.fail(mash_fault_class_too_large);
        return nullptr;
      }
      if (!placed_aligned(p, entry->alignment)) {
        info.fail(mash_fault_misaligned);
        return nullptr;
      }
      std::memcpy(p, &entry->vtable, sizeof(entry->vtable));
      auto* object = reinterpret_cast<mash_virtual_base*>(p);
      info.cursor[section] = at + entry->size;
      object->unmash(info, owner, section);
      return object;
    }
  }
  uint32_t alignment = 4;
  const void* table = class_table_for(info, hash, alignment);
  if (table == nullptr) return nullptr;
  if (!placed_aligned(p, alignment)) {
    info.fail(mash_fault_misaligned);
    return nullptr;
  }
  std::memcpy(p, &table, sizeof(table));
  auto* object = reinterpret_cast<mash_virtual_base*>(p);
  // The table is the class's own, so asking it for its chain and size is safe
  // whatever the object's bytes hold.
  mash_fault why = mash_fault_none;
  uint32_t size = 0;
  if (!object->is_a(declared_hash)) {
    why = mash_fault_wrong_class;
  } else {
    size = object->get_size();
    if (size < sizeof(uint32_t) || size > room) why = mash_fault_class_too_large;
  }
  if (why != mash_fault_none) {
    std::memcpy(p, &hash, sizeof(hash));
    info.fail(why);
    return nullptr;
  }
  info.skip(section, size);
  object->unmash(info, owner, section);
  return object;
}

bool mash_registry_holds(uint32_t hash, const void* table, uint32_t size) {
  const mash_class_entry* entry = mash_class_registry::find(hash);
  return entry != nullptr && entry->vtable == table && entry->size == size && entry->is_own_class;
}

bool mash_unmash_embedded(mash_virtual_base& member, uint32_t declared_hash, uint32_t room,
                          mash_info& info, void* owner, uint32_t section) {
  if (!info.ok()) return false;
  auto* p = reinterpret_cast<uint8_t*>(&member);
  uint32_t hash;
  std::memcpy(&hash, p, sizeof(hash));
  uint32_t alignment = 4;
  const void* table = class_table_for(info, hash, alignment);
  if (table == nullptr) return false;
  if (!placed_aligned(p, alignment)) {
    info.fail(mash_fault_misaligned);
    return false;
  }
  std::memcpy(p, &table, sizeof(table));
  mash_fault why = mash_fault_none;
  if (!member.is_a(declared_hash))
    why = mash_fault_wrong_class;
  else if (member.get_size() > room)
    why = mash_fault_class_too_large;
  if (why != mash_fault_none) {
    std::memcpy(p, &hash, sizeof(hash));
    info.fail(why);
    return false;
  }
  member.unmash(info, owner, section);
  return info.ok();
}

bool mash_begin_instance(mash_info& info, uint8_t** copy) {
  *copy = nullptr;
  if (!info.ok()) return false;
  if (info.header == nullptr) return true;
  if (info.header->in_use == 0) {
    info.header->in_use = 1;
    return true;
  }
  *copy = info.copy_data_section();
  return *copy != nullptr;
}
