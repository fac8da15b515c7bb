/*
 * Holds the one table of functions through which entity code reaches the world around it. It
 * starts as a set of defaults that do nothing or answer zero or false, apart from the limbo pair,
 * which raise events.
 */
#include "entity/entity_world_services.h"

#include "entity/entity_names.h"
#include "entity/event_registry.h"
#include "entity/keld_base.h"

namespace {

bool no_world() { return false; }
uint32_t frame_zero() { return 0; }
void drop_handle(uint32_t, bool) {}
void drop_moved(uint32_t) {}
void region_nothing(region*, entity*) {}
uint32_t region_no_flags(const region*) { return 0; }
bool region_no(const region*) { return false; }
void region_no_entry(region*, entity*, bool) {}
// Reports failure and leaves the three outputs unwritten.
bool no_template(uint32_t, uint8_t**, uint32_t*, void**) { return false; }
void no_context_push(void*) {}
void no_context_pop() {}

// Without world streaming the limbo set is only its two events.
void limbo_add_default(entity_base* e) { raise_event(event_id::IN_LIMBO, reinterpret_cast<keld_base*>(e)->handle); }
void limbo_remove_default(entity_base* e) {
  raise_event(event_id::OUT_LIMBO, reinterpret_cast<keld_base*>(e)->handle);
}

// Entries are matched by position, so they must follow the struct's field order; swapping two of
// the same signature would still compile. The null entry has no default behind it.
const entity_world_services g_defaults = {
    no_world,        frame_zero,           frame_zero,      no_world,      drop_handle,
    drop_moved,      region_nothing,       region_nothing,  region_no_flags, region_no,
    region_no,       region_no_entry,      limbo_add_default, limbo_remove_default, nullptr,
    no_template,     no_context_push,      no_context_pop,
};

entity_world_services g_services = g_defaults;

}  // namespace

entity_world_services& entity_world() { return g_services; }

// The whole table is replaced, so an entry left null stays null and does not fall back to its
// default.
void entity_world_install(const entity_world_services* services) { g_services = services ? *services : g_defaults; }

const entity_world_services& entity_world_defaults() { return g_defaults; }
