/*
 * Records who controls an actor and where it stands on its patrol, in modules that an ai_core
 * holds. Adding the first master and removing the last one drive the owner's "slave" flags, and
 * the machine is pushed here while its pop is only requested through a flag. Patrol selection
 * resolves the graph named in the core's parameters through the path-graph registry, then keeps
 * the current and previous node between calls. Loaded modules take part only after post_unmash()
 * has reset their run-time state.
 */
#include "ai/behaviours/behaviour_modules.h"

#include "ai/behaviours/cover/ai_cover_inode.h"
#include "ai/behaviours/target_search/ai_switch_inode.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/mutation/ai_mutation_inode.h"
#include "ai/voice_box_inode.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "entity/actor/actor.h"
#include "ai/data/state_graph.h"
#include "core/strings/string_hash.h"

namespace {

constexpr uint32_t slave_module_kind = 27;

// The name is hashed on the first call and kept, so later calls only build the id.
const machine_id slave_machine_id() {
  static const uint32_t name = compute_string_hash("slave");
  return machine_id(name, state_graph_resource_type);
}

}  // namespace

// ---- slave module ----

slave_inode::slave_inode() : lock{}, masters{} {}

slave_inode::~slave_inode() { drop_masters(); }

// Both release_members() and the destructor come through here, so a module torn down by the first
// passes through a second time.
void slave_inode::drop_masters() {
  // release() frees only storage the vector grew into; entries read in
  // place belong to the pack.
  masters.release();
}

void slave_inode::post_unmash() {
  info_node::post_unmash();
  // The in-place constructor gives the lock no value, so it is put in its starting state here,
  // before anyone can take it.
  lock = recursive_lock{};
}

void slave_inode::release_members() {
  drop_masters();
  info_node::release_members();
}

void slave_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  info_node::unmash(info, owner_object, section);
  // The count has to be read before the entries it sizes.
  masters.unmash_count(info, owner_object, section);
  masters.unmash(info, owner_object, section);
}

slave_master_entry* slave_inode::find_master(uint32_t id) {
  // The guard ends on return and does not cover the caller's use of the pointer. A caller racing
  // with changes holds `lock` around both; being recursive, it can be taken again here.
  recursive_lock_guard guard(&lock);
  for (slave_master_entry& e : masters)
    if (e.id == id) return &e;
  return nullptr;
}

bool slave_inode::has_master(uint32_t id) { return find_master(id) != nullptr; }

bool slave_inode::add_master(uint32_t master, uint32_t id) {
  recursive_lock_guard guard(&lock);
  // Tested before the append, so the machine is pushed on the step from none to one. A list that
  // was loaded with entries does not push it again.
  if (masters.empty() && owner != nullptr) {
    owner->push_base_machine(slave_machine_id(), true);
    owner->flags = (owner->flags | ai_core_flags::slave) & ~ai_core_flags::pop_slave;
  }
  return masters.push_back(slave_master_entry{master, id}) != nullptr;
}

void slave_inode::remove_master(uint32_t master) {
  recursive_lock_guard guard(&lock);
  for (uint32_t i = 0; i < masters.count; ++i) {
    if (masters.data[i].master != master) continue;
    // Later entries move down one place: removing 2 from {1, 2, 3} copies index 2 over index 1 and
    // leaves a count of 2.
    for (uint32_t j = i + 1; j < masters.count; ++j) masters.data[j - 1] = masters.data[j];
    --masters.count;
    break;
  }
  if (masters.empty() && owner != nullptr)
    owner->flags = (owner->flags & ~ai_core_flags::slave) | ai_core_flags::pop_slave;
}

void slave_inode::slave_command(uint32_t, uint32_t) {}

slave_inode* find_slave_module(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(slave_module_kind) : nullptr;
  // The class is checked as well as the kind, because the static_cast itself verifies nothing.
  return module != nullptr && module->is_a(slave_inode::mash_class_hash) ? static_cast<slave_inode*>(module)
                                                                          : nullptr;
}

// ---- search module ----

void search_inode::post_unmash() {
  info_node::post_unmash();
  search_count = 0;
}

// ---- path-graph module ----

void path_graph_inode::post_unmash() {
  info_node::post_unmash();
  graph = nullptr;
  current_node = nullptr;
  previous_node = nullptr;
}

void path_graph_inode::clear_patrol() {
  graph = nullptr;
  current_node = nullptr;
  previous_node = nullptr;
}

resource_key patrol_graph_key(const ai_core* core) {
  resource_key key;
  // A null core, an absent parameter and an empty name all leave the key as built, which callers
  // recognise by a name of 0.
  const char* name = core != nullptr ? core->params.get_string(mash_name_hash("PATH_GRAPH"), nullptr, nullptr)
                                     : nullptr;
  if (name != nullptr && name[0] != '\0') resource_key::from_file_name(key, name, path_graph_resource_type);
  return key;
}

bool path_graph_inode::has_patrol_graph(const actor* who) {
  // The default of 1 makes patrolling enabled for a module without the parameter.
  if (params().get_int(mash_name_hash("enable_patrol"), 1, nullptr) == 0) {
    clear_patrol();
    return false;
  }
  // A graph that is already bound is used as it stands; the name is compared again in
  // select_next_patrol_node().
  if (graph == nullptr) {
    const resource_key key = patrol_graph_key(owner);
    if (key.name != 0) graph = path_graph_registry_find(key);
  }
  if (graph == nullptr) return false;
  if (current_node == nullptr) {
    vector3d at(0.0f, 0.0f, 0.0f);
    if (who != nullptr) who->get_abs_position(at);
    return graph->find_closest_node(at, -1) != nullptr;
  }
  path_graph_node* next = nullptr;
  // `next` is dropped on purpose: asking must not advance the patrol.
  return graph->find_next_node(current_node, previous_node, &next);
}

bool path_graph_inode::select_next_patrol_node(const actor* who, vector3d* out) {
  const resource_key key = patrol_graph_key(owner);
  const bool enabled = params().get_int(mash_name_hash("enable_patrol"), 1, nullptr) != 0;
  // Nodes belong to one graph, so a rebinding must forget both of them along with the old graph.
  if (graph == nullptr || graph->identity.key != key || !enabled) {
    graph = enabled && key.name != 0 ? path_graph_registry_find(key) : nullptr;
    current_node = nullptr;
    previous_node = nullptr;
  }
  if (graph == nullptr) return false;

  path_graph_node* chosen = nullptr;
  if (current_node == nullptr) {
    bool has_start = false;
    const int32_t start = owner->params.get_int(mash_name_hash("PATH_GRAPH_START_NODE"), 0, &has_start);
    // The flag, not the value, tells whether a start was given, since 0 is itself a valid node
    // index.
    if (has_start) {
      chosen = graph->get_node(start);
    } else {
      vector3d at(0.0f, 0.0f, 0.0f);
      if (who != nullptr) who->get_abs_position(at);
      chosen = graph->find_closest_node(at, -1);
    }
    // If nothing was chosen this stays null, so the next call tries the first pick again.
    current_node = chosen;
    previous_node = nullptr;
  } else {
    path_graph_node* next = nullptr;
    // Progress moves only when a next node was found; at a dead end both nodes stay as they are.
    if (graph->find_next_node(current_node, previous_node, &next) && next != nullptr) {
      previous_node = current_node;
      current_node = next;
      chosen = next;
    }
  }
  if (chosen == nullptr) return false;
  if (out != nullptr) *out = chosen->position;
  return true;
}

void bind_behaviour_module_mash_classes() {
  mash_bind_class<slave_inode>();
  mash_bind_class<search_inode>();
  mash_bind_class<path_graph_inode>();
  // The neighbouring behaviour classes are bound from here too, so one start-up call covers them.
  bind_target_search_mash_classes();
  bind_fear_inode_mash_class();
  bind_rappel_mash_classes();
  bind_cover_mash_classes();
  bind_mutation_mash_classes();
  bind_voice_box_mash_class();
}
