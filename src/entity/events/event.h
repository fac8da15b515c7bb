// Events: small serialisable objects naming something that happened (by the
// string_hash of a name such as "DAMAGED"), optionally with data in a
// subclass. They are raised for a recipient handle through the event registry
// (event_registry.h). Pooled classes return their memory to their own pool in
// their deleting destructor, never to the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/strings/string_hash.h"
#include "entity/model/entity_pool.h"
#include "resources/classes/mash_class_glue.h"

// Memory of pooled events: from the pool when the object fits its elements,
// else from the heap.
void* event_pool_take(entity_pool& pool, std::size_t size);
void event_pool_give_back(entity_pool& pool, void* memory, std::size_t size);

class event : public mash_virtual_base {
  MASH_CLASS_GLUE(event, "event", mash_virtual_base)

 public:
  event() : name(0), raise_frame(0), default_flag(0), from_pack(0), pad_{} {}
  event(string_hash event_name, bool is_default) { init(0, event_name, is_default); }
  // Over loaded bytes: touches no member.
  explicit event(mash_in_place_t) : mash_virtual_base(mash_in_place) {}
  ~event() override = default;

  // A non-zero from-pack request only sets the from-pack mark; otherwise the
  // name and default flag are set and the raise frame cleared.
  void init(uint32_t from_pack_request, string_hash event_name, bool is_default);

  void post_unmash() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  virtual uint32_t get_raise_frame() const { return raise_frame; }
  // The world's current frame number.
  virtual void stamp_raise_frame();
  virtual bool is_event() const { return true; }

  static entity_pool pool;              // "event": 256 per block, grows

  // Pool allocation. A subclass that has no pool of its own and does not fit
  // the "event" pool's elements is given heap memory instead.
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* memory, std::size_t size);
  static void operator delete(void*, void*) noexcept {}

  uint32_t name;         // string_hash of the name; also the event id under which callbacks are filed
  uint32_t raise_frame;  // world frame of the last delivery to a registered recipient
  uint8_t default_flag;  // 1 for the default event of an event type and for anim_event
  uint8_t from_pack;     // 1 when unpacked from pack data
  uint8_t pad_[2];
};
static_assert(sizeof(event) == 16);

// Built by the animation system: a value, n 8-byte records each beginning
// with a string_hash, and a float. Their meaning is the animation system's.
class anim_event : public event {
  MASH_CLASS_GLUE(anim_event, "anim_event", event)

 public:
  struct record {
    string_hash name;
    uint32_t value;
  };

  anim_event(string_hash event_name, uint32_t value, uint32_t record_count, float fvalue);
  explicit anim_event(mash_in_place_t tag) : event(tag) {}
  ~anim_event() override;

  void post_unmash() override;
  void release_members() override;

  static entity_pool pool;              // "anim_event": 64 per block, fixed
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* memory, std::size_t size);
  static void operator delete(void*, void*) noexcept {}

  uint32_t value;
  record* records;
  uint32_t record_count;
  float fvalue;
};
static_assert(sizeof(anim_event) == 32);

// Only ever comes out of pack data.
class indirect_event : public event {
  MASH_CLASS_GLUE(indirect_event, "indirect_event", event)

 public:
  explicit indirect_event(mash_in_place_t tag) : event(tag) {}
  indirect_event() : value(0) {}


  static entity_pool pool;              // "indirect_event": 4 per block, fixed
  static void* operator new(std::size_t size) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* memory, std::size_t size);
  static void operator delete(void*, void*) noexcept {}

  uint32_t value;
};
static_assert(sizeof(indirect_event) == 20);
