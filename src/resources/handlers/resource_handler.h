#pragma once
// The handler of one resource type in one pack slot. The slot's walks drive
// it: begin_pass once per pass before the type's first entry, then
// process_entry for each entry of the type, which answers 0 (finished with
// this entry) or 1 (out of time or not ready: offer the same entry again on
// a later step).
//
// Which class serves each type is the handler table: a factory per type
// index. Areas that own a resource class install their handler's factory
// at start-up (before slots are made); until then a type gets the least
// handler its data can be carried by.

#include <cstddef>
#include <cstdint>
#include <string>

#include "resources/packs/streaming/time_budget.h"
#include "resources/resource_type_table.h"

class worldly_pack_slot;
struct resource_entry;
struct pack_directory;

class resource_handler_base : public progress {
 public:
  resource_handler_base(worldly_pack_slot* owner_slot, uint32_t type_index)
      : progress{progress_not_started}, owner(owner_slot), type(type_index), cursor(0) {}
  virtual ~resource_handler_base() = default;
  resource_handler_base(const resource_handler_base&) = delete;
  resource_handler_base& operator=(const resource_handler_base&) = delete;

  // Once per pass (unloading 0 or 1), before the type's first entry.
  virtual void begin_pass(uint32_t unloading) {}
  // One entry of the handler's type: 0 finished, 1 offer again.
  virtual uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) = 0;

  // The per-type walk over the owner's directory; true = out of time. The
  // slot's walks pass the sampler of their whole step, so that the checks
  // after the passes of types without entries seldom read the clock.
  bool step(uint32_t unloading, time_budget* timer, budget_sampler* sampler = nullptr);

  pack_directory* directory() const;

  worldly_pack_slot* owner;
  uint32_t type;
  uint32_t cursor;  // index of the next directory entry to process
};

// The slot whose entries the calling thread's handler is processing, or
// null outside a handler's walk; and the entry it is processing, or null
// outside a process_entry call.
worldly_pack_slot* resource_handler_current_slot();
resource_entry* resource_handler_current_entry();

// The record of the resources refused as their packs loaded
// (resource_load_failed, resource_load_refused), kept for the whole process
// until cleared: what tells whether a pack the game cannot do without came
// in whole.
struct resource_refusal {
  std::string pack;  // the pack being loaded; empty outside a pack's walk
  uint32_t name = 0;
  uint32_t type = 0;
  std::string why;
};
// How many resources of the pack (named as the table of contents names it,
// in any case) have been refused, each counted once (a refused part once
// for each reason given; a record grown past a few hundred keeps only each
// pack's first, so the count is then at least 1); the first of them in
// *first.
uint32_t resource_refusals_in(const char* pack_name, resource_refusal* first = nullptr);
void resource_refusals_clear();

// A part of the entry the calling thread's handler is processing was
// refused as it loaded (an entity of its container that could not be made,
// an animation or skeleton of its package that was not bound or
// registered, a node of its graph that no machine can enter): reported with
// `why`, which names the part, and recorded as a refusal of the pack, so
// that a pack the game cannot do without does not come in with a part
// missing unnoticed. The entry's data stays where it lies for the parts
// that did load. Outside a process_entry call (a package or graph read on
// its own) there is no pack to charge, and the caller's report is all.
void resource_load_refused(const char* why);

// Makes the handler of a type for a slot.
using resource_handler_factory = resource_handler_base* (*)(worldly_pack_slot* owner, uint32_t type);

// Installs the factory of a type (slots made afterwards use it). A type
// outside the table is refused.
bool resource_handler_table_set(uint32_t type, resource_handler_factory factory);
resource_handler_factory resource_handler_table_get(uint32_t type);
// Puts every type back to its built-in handler.
void resource_handler_table_reset();
// The handler of the type for the slot, from the table.
resource_handler_base* resource_handler_create(worldly_pack_slot* owner, uint32_t type);

template <class H>
resource_handler_base* make_resource_handler(worldly_pack_slot* owner, uint32_t type) {
  return new H(owner, type);
}
