/*
 * Keeps a core's behaviour modules in a table that is indexed by kind without a search. Adding a
 * module sorts the table and sets the kind's bit in the mask; looking one up counts the bits below
 * it. The two agree only while the table holds one module per set bit in rising kind order, so
 * neither may be changed alone.
 */
#include "ai/core/ai_core.h"

#include <algorithm>
#include <bit>

#include "ai/core/info_node.h"
#include "ai/core/module_kinds.h"

ai_core_list ai_active_list;
ai_core_list ai_light_list;

// TODO(ai): the bodies below are filled in by the AI core's implementation.
ai_core::ai_core() {}
ai_core::ai_core(core_ai_resource*, const param_list*, actor* a) : owner(a) {}

ai_core::~ai_core() {
  // Modules it was given at run time go with it; loaded ones release what
  // they hold.
  if (modules != nullptr && owns_module_table) {
    // Ownership is switched on just before the clear so that the modules go with the table. A
    // table this core did not make is left alone and only forgotten.
    modules->owns_elements = 1;
    modules->clear();
    delete modules;
  }
  modules = nullptr;
  module_mask = 0;
}

info_node* ai_core::add_inode(info_node* module) {
  if (module == nullptr) return nullptr;
  const uint32_t kind = kind_from_class_hash(module->get_class_hash());
  // The lookup and the sort both depend on the kind, so it is written first, even on a module that
  // is then refused as a duplicate.
  module->kind = kind;
  if (has_inode(kind)) return nullptr;
  if (modules == nullptr) {
    modules = new mash_ptr_vector<info_node>();
    owns_module_table = 1;
  }
  if (modules->push_back(module) == nullptr) return nullptr;
  std::stable_sort(modules->begin(), modules->end(),
                   [](const info_node* a, const info_node* b) { return a->kind < b->kind; });
  // Table and mask are both complete before the module learns its owner, so a lookup made from the
  // calls below already finds it.
  module_mask |= uint64_t{1} << kind;
  module->set_owner(this);
  module->register_frame_lists();
  return get_inode(kind);
}

info_node* ai_core::get_inode(uint32_t kind) const {
  if (!has_inode(kind) || modules == nullptr) return nullptr;
  // With kinds 3, 10 and 36 present, asking for 36 keeps the bits of 3 and 10, counts two and
  // reads index 2.
  const uint64_t below = module_mask & ((uint64_t{1} << kind) - 1);
  const uint32_t index = static_cast<uint32_t>(std::popcount(below));
  return index < modules->count ? modules->data[index] : nullptr;
}

void ai_core::bind_modules() {}
state_machine* ai_core::create_machine(state_machine*, machine_id, state_machine**) { return nullptr; }
bool ai_core::set_base_machine(machine_id, bool) { return false; }
bool ai_core::push_base_machine(machine_id, bool) { return false; }
bool ai_core::pop_base_machine(machine_id, bool) { return false; }
bool ai_core::push_base_machine_checked(ai_core*, machine_id, bool) { return false; }
bool ai_core::restart_base_machine() { return false; }
void ai_core::reset() {}
state_machine* ai_core::find_machine(machine_id) const { return nullptr; }
void ai_core::mark_machine_finished(const state_machine*) {}
uint32_t ai_core::get_finished_exit(machine_id) const { return ai_no_exit_code; }
void ai_core::release_finished_machines() {}
void ai_core::count_down_finished() {}
void ai_core::forget_machine_tree(state_machine*) {}
void ai_core::destroy_machine(state_machine*) {}
void ai_core::frame_advance(float) {}
void ai_core::update_status(float) {}
void ai_core::push_ai_disable() {}
void ai_core::pop_ai_disable() {}
void ai_core::suspend() {}
void ai_core::resume() {}
bool ai_core::activate_timer(uint32_t, float, uint32_t) { return false; }
void ai_core::restart_timer(uint32_t, bool) {}
void ai_core::deactivate_timer(uint32_t) {}
void ai_core::advance_timers(float) {}
void ai_core::complete_setup() {}
bool ai_core::set_locomotion_layer(uint32_t) { return false; }
bool ai_core::allows_locomotion_graph(machine_id) const { return false; }
bool ai_core::stop_locomotion() { return true; }
bool ai_core::face_point(const vector3d&, float) { return false; }
bool ai_core::take_control(ai_core*, ai_core*, uint32_t*) { return false; }
void ai_core::release_control(ai_core*, ai_core*) {}
