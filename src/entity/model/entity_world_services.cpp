/*
 * Gives the entity model something to call before a world installs its own services. Questions
 * answer no or zero and requests do nothing, but the limbo calls still raise their events. The
 * functions fill one constant table, which entity_world starts from.
 */
#include "entity/model/entity_world_services.h"

#include "entity/model/entity_names.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"

namespace {

bool no_world() { return false; }
uint32_t frame_zero() { return 0; }
void drop_handle(uint32_t, bool) {}
void drop_moved(uint32_t) {}
void region_nothing(region*, entity*) {}
uint32_t region_no_flags(const region*) { return 0; }
bool region_no(const region*) { return false; }
void region_no_entry(region*, entity*, bool) {}
void no_collision(region*, entity*) {}
// Leaves the three outputs unwritten, so a caller may read them only after a true answer.
bool no_template(uint32_t, uint8_t**, uint32_t*, void**) { return false; }
void no_context_push(void*) {}
void no_context_pop() {}

// Without world streaming the limbo set is only its two events.
void limbo_add_default(entity_base* e) { raise_event(event_id::IN_LIMBO, e->handle); }
void limbo_remove_default(entity_base* e) { raise_event(event_id::OUT_LIMBO, e->handle); }
// With no world to ask, suspension alone decides.
bool in_limbo_while_suspended(entity* e) { return e->is_suspended(); }

// A member left out of this list would be a null function pointer, so a new service needs its
// entry here too.
constexpr entity_world_services defaults = {
    .world_exists = no_world,
    .frame_number = frame_zero,
    .render_frame_number = frame_zero,
    .pack_building_mode = no_world,
    .queue_entity_handle = drop_handle,
    .every_frame_moved_remove = drop_moved,
    .region_add_entity = region_nothing,
    .region_remove_entity = region_nothing,
    .region_flags = region_no_flags,
    .region_has_data = region_no,
    .region_has_render_data = region_no,
    .region_file_render_entry = region_no_entry,
    .dynamic_collision_insert = no_collision,
    .dynamic_collision_remove = no_collision,
    .limbo_add = limbo_add_default,
    .limbo_remove = limbo_remove_default,
    .belongs_in_limbo = in_limbo_while_suspended,
    .find_entity_template = no_template,
    .resource_context_push = no_context_push,
    .resource_context_pop = no_context_pop,
};

}  // namespace

// Initialised at compile time, so static constructors in other sources can already call through
// it.
constinit service_table<entity_world_services> entity_world{defaults};
