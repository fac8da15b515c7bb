/*
 * Drives the states that walk an actor round a path graph and those that look for a lost target.
 * The states keep little themselves: the chosen node, the count of searched places and the
 * remembered target live in modules fetched from the actor's core, so one state can leave a result
 * for the next. A patrol node is chosen in frame_advance, but the walk to it starts only when
 * resolve_exit builds the success exit; the search starts its walk from frame_advance. Both
 * launchers let their layer run its frame before they look for a threat.
 */
#include "ai/behaviours/patrol_search_states.h"

#include <algorithm>

#include "ai/behaviours/behaviour_modules.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/ai_layer_keys.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/probes/sector_sampling.h"
#include "ai/paths/path_nuggets.h"
#include "ai/data/state_graph.h"
#include "core/math/scalar/fast_math.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t path_graph_module_kind = 24;
constexpr uint32_t search_module_kind = 26;
constexpr uint32_t combat_target_module_kind = 30;

// Threat levels of the combat-target module: a remembered target worth
// searching for, and a threat that ends a patrol or a search.
constexpr uint32_t threat_search_point = 3;
constexpr uint32_t threat_ends_layer = 4;

template <class M>
M* module_of_kind(ai_core* core, uint32_t kind) {
  // The kind number only finds the module; the class check after it turns a module of another
  // class into null instead of a wrong cast. Callers must therefore test the result.
  info_node* module = core != nullptr ? core->get_inode(kind) : nullptr;
  return module != nullptr && module->is_a(M::mash_class_hash) ? static_cast<M*>(module) : nullptr;
}

float node_float(const state_graph_node* node, uint32_t name, float fallback) {
  return node != nullptr ? node->params.get_float(name, fallback, nullptr) : fallback;
}

int32_t node_int(const state_graph_node* node, uint32_t name, int32_t fallback) {
  return node != nullptr ? node->params.get_int(name, fallback, nullptr) : fallback;
}

// The patrol node the actor walks to or was last sent to, and its path
// nugget when it carries one.
path_nugget* current_patrol_nugget(ai_core* core, path_graph_node** node_out) {
  path_graph_inode* module = find_path_graph_module(core);
  path_graph_node* node = module != nullptr ? module->current_node : nullptr;
  // Written before the nugget is looked at, so the caller gets the node even when the function
  // returns null. select_patrol_node_state needs it for a plain send.
  if (node_out != nullptr) *node_out = node;
  nugget* attached = node != nullptr ? node->attached : nullptr;
  return attached != nullptr && attached->is_a(path_nugget::mash_class_hash) ? static_cast<path_nugget*>(attached)
                                                                             : nullptr;
}

// A running patrol or search gives way to a real threat where the graph
// says what follows it.
bool threat_ends_layer_of(enhanced_state& state) {
  combat_target_inode* ct = find_combat_target_module(state.get_ai_core());
  // The route is part of the condition: without a follow-up for EXIT_WITH_THREAT the layer just
  // keeps running, whatever the threat level.
  return ct != nullptr && ct->get_threat_level() >= threat_ends_layer &&
         state.handles_exit_code(EXIT_WITH_THREAT, false);
}

}  // namespace

path_graph_inode* find_path_graph_module(ai_core* core) {
  return module_of_kind<path_graph_inode>(core, path_graph_module_kind);
}

search_inode* find_search_module(ai_core* core) { return module_of_kind<search_inode>(core, search_module_kind); }

combat_target_inode* find_combat_target_module(ai_core* core) {
  return module_of_kind<combat_target_inode>(core, combat_target_module_kind);
}

// ---- patrol ----

uint32_t select_patrol_node_state::frame_advance(float) {
  path_graph_inode* module = find_path_graph_module(get_ai_core());
  // The module stores its choice in current_node, which resolve_exit reads afterwards. The idle
  // base's frame_advance is not called, so this state gives an exit code in every frame it runs.
  return module != nullptr && module->select_next_patrol_node(get_actor(), nullptr) ? uint32_t{EXIT_WITH_SUCCESS}
                                                                                      : uint32_t{EXIT_WITH_FAILURE};
}

void select_patrol_node_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, path_graph_inode::mash_class_hash);
}

// Set while the state builds its own EXIT_WITH_SUCCESS exit: the send to
// the node asks the state for its success follow-up, which must then be the
// plain one, not this exit again.
static thread_local bool building_patrol_exit = false;

void select_patrol_node_state::resolve_exit(state_exit_record& out, float dt, uint32_t code) {
  // A nested request for the success exit lands here and gets the base's record. Without the flag
  // test the send would call back into this branch without end.
  if (code != EXIT_WITH_SUCCESS || building_patrol_exit) {
    biped_idle_state::resolve_exit(out, dt, code);
    return;
  }
  // Clearing the flag in a destructor covers every way out of the function, so a later success
  // exit on this thread is not mistaken for a nested one.
  struct guard {
    guard() { building_patrol_exit = true; }
    ~guard() { building_patrol_exit = false; }
  } building;
  const float speed = node_float(node, mash_name_hash("goto_speed"), 0.5f);
  const float radius = node_float(node, mash_name_hash("goto_radius"), -1.0f);
  path_graph_node* chosen = nullptr;
  if (path_nugget* n = current_patrol_nugget(get_ai_core(), &chosen))
    n->on_node_chosen(&out, this, chosen, speed, radius);
  else
    patrol_send_to_node(this, &out, chosen, speed, radius, false, true);
}

void going_to_patrol_node_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_wait_for_movement_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, path_graph_inode::mash_class_hash);
}

void going_to_patrol_node_state::resolve_exit(state_exit_record& out, float dt, uint32_t code) {
  // The base resolves first so that the nugget receives the graph's own answer and can keep or
  // replace it.
  generic_wait_for_movement_state::resolve_exit(out, dt, code);
  if (code != EXIT_WITH_SUCCESS && code != EXIT_WITH_FAILURE) return;
  if (path_nugget* n = current_patrol_nugget(get_ai_core(), nullptr)) {
    // A copy is needed because the nugget reads the resolved record while it writes to out;
    // passing out for both would let its writes change its input.
    const state_exit_record resolved = out;
    n->resolve_exit(&out, machine, &resolved, code);
  }
}

resource_key* patrol_state::get_layer_key(resource_key* out) const {
  *out = ai_layer_keys[ai_layer::patrol_layer];
  return out;
}

uint32_t patrol_state::frame_advance(float dt) {
  // An exit code from the layer wins over the threat and graph checks, which run only while the
  // layer has nothing to report.
  const uint32_t r = launch_layer_state::frame_advance(dt);
  if (r != NO_EXIT) return r;
  if (threat_ends_layer_of(*this)) return EXIT_WITH_THREAT;
  const resource_key key = patrol_graph_key(get_ai_core());
  // At this point r is NO_EXIT, so a graph that is found keeps the patrol running. The lookup is
  // repeated in each such frame, so a graph that leaves the registry also ends the patrol.
  return key.name != 0 && path_graph_registry_find(key) != nullptr ? r : uint32_t{EXIT_WITH_FAILURE};
}

void patrol_state::collect_required_inodes(std::vector<uint32_t>& list) {
  launch_layer_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, combat_target_inode::mash_class_hash);
}

// ---- search ----

void search_begin_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                  uint32_t a) {
  biped_idle_state::activate(m, n, previous, a);
  if (search_inode* search = find_search_module(get_ai_core())) {
    // The previous node is recognised by its class, not by its name in the graph, so a graph may
    // name its look-around node freely.
    const bool after_area = previous != nullptr && previous->class_hash == search_area_state::mash_class_hash;
    search->search_count = after_area ? search->search_count + 1 : 0;
  }
}

uint32_t search_begin_state::frame_advance(float dt) {
  const uint32_t r = biped_idle_state::frame_advance(dt);
  if (r != NO_EXIT) return r;
  ai_core* core = get_ai_core();
  search_inode* search = find_search_module(core);
  const int32_t max_count = node_int(node, mash_name_hash("max_search_count"), 3);
  // With the default limit of 3, the look-arounds raise the count from 0 to 1, 2 and 3, and the
  // entry that reaches 3 gives up here before another point is chosen.
  if (search != nullptr && search->search_count >= max_count) {
    if (combat_target_inode* ct = find_combat_target_module(core)) ct->clear_target();
    if (core != nullptr) core->stop_locomotion();
    return EXIT_WITH_FAILURE;
  }
  // A refused walk is no failure: the state stays active and tries again in the next frame. The
  // count is untouched, since only activate changes it.
  return search_choose_point() ? uint32_t{EXIT_WITH_SUCCESS} : uint32_t{NO_EXIT};
}

void search_begin_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, search_inode::mash_class_hash);
}

bool search_begin_state::search_choose_point() {
  ai_core* core = get_ai_core();
  if (core == nullptr) return false;
  vector3d p;
  state_actor_position(this, p);
  // The actor's own position is the default centre; it stays so without a combat-target module or
  // with a threat below level 3.
  vector3d t = p;
  combat_target_inode* ct = find_combat_target_module(core);
  if (ct != nullptr && ct->get_threat_level() >= threat_search_point) t = ct->get_record()->position;
  vector3d q;
  core->clamp_to_tether(t, q, nullptr);

  search_inode* search = find_search_module(core);
  const bool first_place = search == nullptr || search->search_count == 0;
  const vector3d d(p.x - q.x, p.y - q.y, p.z - q.z);
  // Squared lengths are compared, so 16 stands for 4 units. The distance is measured to the
  // clamped point q, the one the actor would walk to: a point 10 units off gives 100 and is walked
  // to directly, one 3 units off gives 9 and is sampled around.
  if (first_place && vector3d_dot(d, d) > 16.0f) return core->navigate_to(q, 1.0f, 2.0f, false, false, false, false);

  const float radius = std::max(node_float(node, mash_name_hash("search_radius"), 10.0f), 1.0f);
  const loco_inode* layer = core->locomotion_layer;
  // Without a locomotion layer this is false, so the sample stays in the ground plane.
  const bool anywhere = layer != nullptr && !layer->keeps_to_ground();
  // TODO(pathfinding): "on the ground" is the ground plane through T: which
  // surface query puts a reachable point onto the walkable ground is not
  // known.
  vector3d around;
  // The sample is centred on the unclamped point t. With the default radius of 10 it lies 5 to 10
  // units from it.
  sample_position_beyond(around, p, t, radius * 0.5f, radius, 0.0f, half_pi, !anywhere, false, -1.0f);
  // The sample may fall outside the tether even when its centre is inside, so it is clamped again
  // before the walk.
  vector3d kept;
  core->clamp_to_tether(around, kept, nullptr);
  return core->navigate_to(kept, 1.0f, 1.0f, false, false, false, false);
}

resource_key* search_state::get_layer_key(resource_key* out) const {
  *out = ai_layer_keys[ai_layer::search_layer];
  return out;
}

uint32_t search_state::frame_advance(float dt) {
  const uint32_t r = launch_layer_state::frame_advance(dt);
  // The layer's own exit code takes precedence here too; the threat is only looked at while the
  // layer is still running.
  if (r == NO_EXIT && threat_ends_layer_of(*this)) return EXIT_WITH_THREAT;
  return r;
}

void bind_patrol_search_state_classes() {
  bind_state_class<select_patrol_node_state>();
  bind_state_class<going_to_patrol_node_state>();
  bind_state_class<patrol_state>();
  bind_state_class<search_begin_state>();
  bind_state_class<search_area_state>();
  bind_state_class<search_state>();
}
