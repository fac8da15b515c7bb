#pragma once
// Reading objects out of a mashed image: polymorphic objects by class hash,
// pointer members, embedded mashable members and whole resources.
//
// Every reader here checks what it is about to trust: a class hash the
// registry does not know, a class listed but not built, a class that does not
// derive from the declared type, or an object larger than the room left in
// its stream records a fault on the cursor and yields null, so no one calls
// through a wrong class table.

#include <cstdint>
#include <type_traits>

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
  return static_cast<B*>(mash_read_object(info, B::mash_class_hash, owner, section));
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
