/*
 * Collects entity handles under a recursive lock and later destroys whichever entities still
 * resolve.
 */
#include "world/weapons/spawned_entity_group.h"

#include "entity/scene_entity_container.h"
#include "entity/model/entity_base.h"

spawned_entity_group::spawned_entity_group(uint32_t owner_word) : lock{}, owner(owner_word) {}

void spawned_entity_group::add(uint32_t handle) {
  recursive_lock_enter(&lock);
  handles.push_back(handle);
  recursive_lock_release(&lock);
}

void spawned_entity_group::destroy_all() {
  recursive_lock_enter(&lock);
  while (!handles.empty()) {
    // The handle leaves the list before its entity is destroyed, so a handle added by this thread
    // during the destroy joins the loop.
    const uint32_t handle = handles.front();
    handles.erase(handles.begin());
    if (entity_base* e = entity_base_from_handle(handle)) scene_entity_world().destroy_entity(e);
  }
  std::vector<uint32_t>().swap(handles);
  recursive_lock_release(&lock);
}
