/*
 * Gives the collision event its name, contact data and pooled storage; the data is zero until set
 * fills it, which must happen before the event is raised.
 */
#include "entity/events/entity_collision_event.h"

#include "core/memory/heap.h"

entity_pool entity_collision_event::pool("entity_collision_event", sizeof(entity_collision_event), 32, true);

entity_collision_event::entity_collision_event()
    : event(string_hash("COLLIDE_ENTITY"), false), other_handle(0), first_contact{0, 0, 0}, second_contact{0, 0, 0} {}

void entity_collision_event::set(uint32_t other, const vector3d& first, const vector3d& second) {
  other_handle = other;
  first_contact = first;
  second_contact = second;
}

uint32_t entity_collision_event::get_class_hash() const { return mash_class_hash; }
bool entity_collision_event::derives_from(uint32_t hash) const { return mash_chain_has<mash_base_class>(hash); }
// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void* entity_collision_event::operator new(std::size_t size) noexcept { return event_pool_take(pool, size); }
void entity_collision_event::operator delete(void* memory, std::size_t size) {
  event_pool_give_back(pool, memory, size);
}
