/*
 * Gives a fight group's module its machines and its targets. Machine names come from the module's
 * parameters, with built-in names to fall back on, and are looked up on construction, after
 * unmashing and on a rebind. Targets are heap objects the module owns: setters re-aim or replace
 * them, while getters and the frame step drop those that have gone, so a pointer from a getter
 * must not be kept across such calls. Stop requests wait in an array until frame_advance hands
 * them to the controller.
 */
#include "ai/framework/ai_fd_inode.h"

#include "ai/slim/runtime/controllers.h"
#include "ai/slim/slim_machines.h"
#include "ai/targets/ai_simple_target.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"

namespace {

constexpr uint32_t default_values_top_level = mash_name_hash("default_values_top_level");

// Both tables are indexed by machine type and must keep the same order: type 4 reads
// minihive_active_machine and falls back to default_fd_ground_minihive_active_machine.
constexpr const char* machine_params[ai_fd_inode::machine_type_count] = {
    "squad_idle_machine", "squad_advance_machine", "squad_capture_machine", "squad_defend_machine",
    "minihive_active_machine"};
constexpr const char* machine_defaults[ai_fd_inode::machine_type_count] = {
    "default_squad_idle_machine", "default_squad_advance_machine", "default_squad_capture_machine",
    "default_squad_defend_machine", "default_fd_ground_minihive_active_machine"};

bool slot_ok(int32_t slot) { return slot >= 0 && slot < ai_fd_inode::target_slot_count; }

}  // namespace

ai_fd_inode* as_fd_inode(info_node* module) {
  return module != nullptr && module->is_a(ai_fd_inode::mash_class_hash) ? static_cast<ai_fd_inode*>(module)
                                                                         : nullptr;
}

ai_fd_inode::ai_fd_inode() : controller(nullptr) {
  // The slots must be null before init_machines, which ends by deleting whatever they point at.
  for (ai_simple_target*& t : targets) t = nullptr;
  init_machines();
}

ai_fd_inode::~ai_fd_inode() { delete_targets(); }

void ai_fd_inode::delete_targets() {
  for (ai_simple_target*& t : targets) {
    delete t;
    // Nulled so that a second call, as when the destructor follows release_members, deletes
    // nothing twice.
    t = nullptr;
  }
}

void ai_fd_inode::post_unmash() {
  ai_root_inode::post_unmash();
  controller = nullptr;
  // Cleared without deleting, unlike in rebind: the values found here are not treated as targets
  // this module owns, and init_machines would delete them if they stayed.
  for (ai_simple_target*& t : targets) t = nullptr;
  init_machines();
}

void ai_fd_inode::release_members() {
  delete_targets();
  ai_root_inode::release_members();
}

void ai_fd_inode::rebind() {
  ai_root_inode::rebind();
  delete_targets();
  // Reads the machine names again, and so also discards overrides and pending stop requests.
  init_machines();
}

const char* ai_fd_inode::machine_param_name(int32_t type) {
  return type >= 0 && type < machine_type_count ? machine_params[type] : "";
}

const char* ai_fd_inode::default_machine_name(int32_t type) {
  return type >= 0 && type < machine_type_count ? machine_defaults[type] : "";
}

void ai_fd_inode::init_machines() {
  // Set only when missing, so a group's own defaults survive a rebind.
  if (!active_params().has(default_values_top_level))
    set_string_param(default_values_top_level, "dvx_generic_fd_defaults");
  for (int32_t type = 0; type < machine_type_count; ++type) {
    const char* name =
        active_params().get_string(compute_string_hash(machine_params[type]), machine_defaults[type], nullptr);
    default_machines[type] = slim_find_machine(name);
    override_machines[type] = nullptr;
    stop_requests[type] = 0;
  }
  delete_targets();
}

const slim::slim_machine* ai_fd_inode::get_machine(int32_t type) const {
  if (type < 0 || type >= machine_type_count) return nullptr;
  return override_machines[type] != nullptr ? override_machines[type] : default_machines[type];
}

uint32_t ai_fd_inode::get_target_type(int32_t slot) {
  if (!slot_ok(slot) || targets[slot] == nullptr) return ai_target_invalid;
  const uint32_t kind = targets[slot]->get_kind();
  if (kind == ai_target_invalid) {
    // The kind was copied before this, so the caller still gets ai_target_invalid once the object
    // is gone.
    delete targets[slot];
    targets[slot] = nullptr;
  }
  return kind;
}

ai_simple_target* ai_fd_inode::get_target(int32_t slot) {
  // The type is asked first because that call checks the slot's range and may empty the slot.
  return get_target_type(slot) != ai_target_invalid ? targets[slot] : nullptr;
}

entity_base* ai_fd_inode::get_target_entity(int32_t slot) {
  const uint32_t kind = get_target_type(slot);
  if (kind != ai_target_entity && kind != ai_target_waypoint_entity) return nullptr;
  return static_cast<ai_simple_target_entity*>(targets[slot])->get_entity();
}

void ai_fd_inode::set_target_entity(int32_t slot, entity_base* entity) {
  if (!slot_ok(slot)) return;
  // A null entity does not empty the slot as clear_target does: it stores a target with handle 0.
  const uint32_t handle = entity != nullptr ? entity->handle : 0;
  ai_simple_target*& t = targets[slot];
  // An entity target whose entity has gone reads as kind 0, yet it is the
  // slot's entity target still: it is re-aimed, not made anew.
  if (auto* e = dynamic_cast<ai_simple_target_entity*>(t)) {
    e->handle = handle;
    return;
  }
  delete t;
  t = new ai_simple_target_entity(handle);
}

void ai_fd_inode::set_target_location(int32_t slot, const vector3d& position) {
  if (!slot_ok(slot)) return;
  ai_simple_target*& t = targets[slot];
  // Moving a location target in place keeps pointers to it valid; a target of another kind is
  // deleted and replaced.
  if (t != nullptr && t->get_kind() == ai_target_location) {
    static_cast<ai_simple_target_location*>(t)->position = position;
    return;
  }
  delete t;
  t = new ai_simple_target_location(position);
}

void ai_fd_inode::clear_target(int32_t slot) {
  if (!slot_ok(slot)) return;
  delete targets[slot];
  targets[slot] = nullptr;
}

void ai_fd_inode::frame_advance(float dt) {
  ai_root_inode::frame_advance(dt);  // the cached sense values
  for (ai_simple_target*& t : targets) {
    if (t == nullptr) continue;
    const uint32_t kind = t->get_kind();
    bool drop = kind == ai_target_invalid;
    if (kind == ai_target_entity || kind == ai_target_waypoint_entity) {
      entity_base* e = static_cast<ai_simple_target_entity*>(t)->get_entity();
      // A dead entity's target is dropped only here, as the getters do not ask is_alive. A null
      // entity keeps the target for this frame.
      drop = e != nullptr && !e->is_alive();
    }
    if (drop) {
      delete t;
      t = nullptr;
    }
  }
  for (int32_t type = 0; type < machine_type_count; ++type) {
    // Only bit 0 asks for a stop, but serving it clears the whole byte: 3 becomes 0, while 2 stays
    // 2. The request is also cleared when there is no controller, so it is not kept for a later
    // one.
    if ((stop_requests[type] & 1) == 0) continue;
    if (controller != nullptr) controller->stop_machine_type(type);
    stop_requests[type] = 0;
  }
}
