#pragma once
// Reading objects out of a mashed image: polymorphic objects by class hash,
// pointer members, embedded mashable members and whole resources.
//
// Every reader here checks what it is about to trust: a class hash the
// registry does not know, a class listed but not built, a class that does not
// derive from the declared type, or an object larger than the room left in
// its stream records a fault on the cursor and yields null, so no one calls
// through a wrong class table.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_virtual_base.h"

// Alignment of a block of T placed in a stream: 4, or T's own when larger
// (types holding 64-bit members), 2 for 16-bit elements.
template <class T>
struct mash_alignment {
  static constexpr uint32_t value =
      alignof(T) > 4 ? alignof(T) : (sizeof(T) == 2 && alignof(T) == 2 ? 2 : 4);
};
template <class T>
inline constexpr uint32_t mash_alignment_v = mash_alignment<T>::value;

// A member type with its own fix-up routine.
template <class T>
concept mash_unmashable = requires(T& t, mash_info& info) { t.unmash(info, (void*)nullptr, 0u); };

// A polymorphic object at the section's cursor (fill skipped): its class is
// restored from the stored hash, the cursor moves past get_size() bytes and
// its unmash runs with (info, owner, section). declared_hash is the class the
// member declares (mash_virtual_base::mash_class_hash accepts any class).
mash_virtual_base* mash_read_object(mash_info& info, uint32_t declared_hash, void* owner,
                                    uint32_t section);

// A class whose objects can be read without asking the registry or calling
// through the class table: a class of its own (not the root), on the
// stream's alignment, whose hash cannot be taken for fill.
template <class B>
concept mash_devirtualisable = std::is_base_of_v<mash_virtual_base, B> && !std::is_same_v<B, mash_virtual_base> &&
                               requires { typename B::mash_base_class; } && alignof(B) <= 4 &&
                               sizeof(B) >= sizeof(uint32_t) && (B::mash_class_hash & 0xFFu) != mash_fill;

// B's class table, once an object read through the registry showed that the
// registry's table for B's hash is B's own and of B's size; null until then.
// The registry never changes an entry that has a table, so what was learned
// holds for the rest of the run, on every thread.
template <class B>
inline std::atomic<const void*> mash_own_table{nullptr};

// True when the registry's entry for hash holds `table` and `size`.
bool mash_registry_holds(uint32_t hash, const void* table, uint32_t size);

// Learns B's table from an object the registry built (see mash_own_table).
template <class B>
void mash_learn_own_table(mash_virtual_base* object) {
  // Pointer identity of the type records: a miss only means nothing is learned.
  if (&typeid(*object) != &typeid(B)) return;
  const void* table;
  std::memcpy(&table, object, sizeof(table));
  if (mash_registry_holds(B::mash_class_hash, table, sizeof(B)))
    mash_own_table<B>.store(table, std::memory_order_relaxed);
}

// An object of exactly class B at the cursor, read without the registry:
// its table restored from what was learned, the cursor past sizeof(B) and
// B's own unmash called directly (so the compiler can inline it into the
// caller's loop). Null, with nothing changed, when the cursor does not plainly
// hold such an object (fill, another class, a fault, too little room): the
// general reader then decides.
template <class B>
  requires mash_devirtualisable<B>
B* mash_read_own_object(mash_info& info, void* owner, uint32_t section) {
  if (section > 1 || info.fault != mash_fault_none) return nullptr;
  const uint32_t at = info.cursor[section];
  const uint32_t end = info.size[section];
  // A 4-aligned offset whose first byte is not fill: the general reader's
  // skip would stop right here.
  if ((at & 3u) != 0 || at > end || sizeof(B) > end - at) return nullptr;
  uint8_t* const p = info.address(section, at);
  uint32_t hash;
  std::memcpy(&hash, p, sizeof(hash));
  const void* table = mash_own_table<B>.load(std::memory_order_relaxed);
  if (hash != B::mash_class_hash || table == nullptr) return nullptr;
  std::memcpy(p, &table, sizeof(table));
  info.cursor[section] = at + static_cast<uint32_t>(sizeof(B));
  B* object = static_cast<B*>(reinterpret_cast<mash_virtual_base*>(p));
  object->B::unmash(info, owner, section);
  return object;
}

template <class B>
B* mash_read_object(mash_info& info, void* owner, uint32_t section) {
  // Objects are used where they lie: a class that needs more than the
  // stream's 4-byte alignment is refused where the data places it off it.
  if constexpr (alignof(B) > 4) {
    info.skip_padding(section);
    if (info.ok() && info.room(section) > 0 &&
        reinterpret_cast<uintptr_t>(info.here(section)) % alignof(B) != 0) {
      info.fail(mash_fault_misaligned);
      return nullptr;
    }
  }
  if constexpr (mash_devirtualisable<B>) {
    if (B* object = mash_read_own_object<B>(info, owner, section)) return object;
    mash_virtual_base* object = mash_read_object(info, B::mash_class_hash, owner, section);
    if (object != nullptr && mash_own_table<B>.load(std::memory_order_relaxed) == nullptr)
      mash_learn_own_table<B>(object);
    return static_cast<B*>(object);
  } else {
    return static_cast<B*>(mash_read_object(info, B::mash_class_hash, owner, section));
  }
}

// A pointer member to a polymorphic object: its presence byte, then the object.
template <class B>
B* mash_read_object_pointer(B*& slot, mash_info& info, void* owner, uint32_t section) {
  slot = info.read_presence() ? mash_read_object<B>(info, owner, section) : nullptr;
  return slot;
}

// A pointer member to a plain record T: its presence byte, then T placed at
// its alignment and fixed by its own unmash when it has one.
template <class T>
T* mash_read_fixed_pointer(T*& slot, mash_info& info, void* owner, uint32_t section) {
  static_assert(!std::is_polymorphic_v<T>, "use mash_read_object_pointer for mashable classes");
  slot = nullptr;
  if (!info.read_presence()) return nullptr;
  T* p = reinterpret_cast<T*>(info.take(section, mash_alignment_v<T>, sizeof(T)));
  if (p == nullptr) return nullptr;
  slot = p;
  if constexpr (mash_unmashable<T>) p->unmash(info, owner, section);
  return p;
}

// A mashable member embedded by value: its class restored where it lies
// (checked against M), then its unmash with the enclosing object as owner.
bool mash_unmash_embedded(mash_virtual_base& member, uint32_t declared_hash, uint32_t room,
                          mash_info& info, void* owner, uint32_t section);

template <class M>
bool mash_unmash_embedded(M& member, mash_info& info, void* owner, uint32_t section) {
  return mash_unmash_embedded(member, M::mash_class_hash, sizeof(M), info, owner, section);
}

// The root of a resource whose type the reader knows: stream 0 aligned (4
// unless asked), the root placed there and fixed up with (info, null, 0). A
// mashable root gets its class table from its in-place constructor. Null on a
// fault; post_unmash is the caller's.
template <class T>
T* mash_unmash_root(mash_info& info, uint32_t alignment = 4) {
  uint8_t* p = info.take(0, alignment, sizeof(T));
  if (p == nullptr) return nullptr;
  T* root;
  if constexpr (std::is_polymorphic_v<T>)
    root = ::new (p) T(mash_in_place);
  else
    root = reinterpret_cast<T*>(p);
  root->unmash(info, nullptr, 0);
  return info.ok() ? root : nullptr;
}

// A whole resource with its header, fixed up where it lies: in-use byte set,
// root fixed, then its post_unmash. Null when the image is bad (nothing was
// allocated; the bytes may be partly fixed and must not be used).
template <class T>
T* mash_fixup_resource(uint8_t* bytes, uint32_t size, uint32_t alignment = 4) {
  mash_info info(2, bytes, size, true);
  if (!info.ok()) return nullptr;
  info.header->in_use = 1;
  T* root = mash_unmash_root<T>(info, alignment);
  if (root == nullptr) return nullptr;
  if constexpr (requires(T& t) { t.post_unmash(); }) root->post_unmash();
  return root;
}

// For readers that build more than one object from the same bytes: the first
// works in place (in-use byte set); while the byte is set, the next one works
// on a copy of the unread data stream, which *copy receives and the object
// built from it owns (mash_aligned_free). False on a fault.
bool mash_begin_instance(mash_info& info, uint8_t** copy);
