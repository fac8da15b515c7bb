/*
 * Loads, binds and runs the nuggets that path graph nodes and connections carry. unmash takes
 * owned parts from the stored data and post_unmash finishes them. Binding then resolves each
 * connection's target node, places the crossing nugget there and ties it to the navmesh. During
 * play a node nugget sends the actor to its node and, when the walk ends, decides which exit
 * record the state machine gets. Cleanup keeps parts that lie in the loaded block apart from those
 * made at run time, since only the latter may be freed.
 */
#include "ai/paths/path_nuggets.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/probes/surface_probes.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "physics/collision/queries/line_info.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/params/param_list.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_signature.h"

namespace {

// The best surface point seen from `from` along `direction` within `reach`.
bool best_surface_point(const vector3d& from, const vector3d& direction, float reach, vector3d* out) {
  line_info surface;
  if (!find_best_surface_pos(from, reach, &surface, direction, false, false)) return false;
  if (out != nullptr) *out = surface.hit_position;
  return true;
}

// How far the navigation binding looks for an element.
constexpr float navigation_reach = 2.0f;
// How far below a connection's node its crossing nugget may land.
constexpr float surface_reach = 10.0f;

}  // namespace

// ---- path_nugget -------------------------------------------------------------

state_exit_record* patrol_send_to_node(enhanced_state* state, state_exit_record* out, const path_graph_node* node,
                                       float speed, float radius, bool strafe, bool allow_fallback) {
  ai_core* core = state != nullptr ? state->get_ai_core() : nullptr;
  // A missing core or node only skips the walk; the exit record below is written either way, so
  // out must not be null.
  if (core != nullptr && node != nullptr)
    core->navigate_to(node->position, speed, radius, strafe, allow_fallback, false, false);
  if (state != nullptr)
    state->resolve_exit(*out, 0.0f, EXIT_WITH_SUCCESS);
  else
    *out = state_exit_record{};
  return out;
}

state_exit_record* path_nugget::on_node_chosen(state_exit_record* out, enhanced_state* state,
                                               const path_graph_node* node, float speed, float radius) {
  return patrol_send_to_node(state, out, node, speed, radius, false, true);
}

state_exit_record* path_nugget::resolve_exit(state_exit_record* out, state_machine*, const state_exit_record* record,
                                             uint32_t) {
  if (out != nullptr && record != nullptr) *out = *record;
  return out;
}

// ---- parameter lists -----------------------------------------------------------

bool nugget_param_lists::lies_in_place(const void* p) const { return mash_lies_in_place(this, in_place_extent, p); }

void nugget_param_lists::unmash(mash_info& info, void* owner, uint32_t section) {
  count = info.read_prefix();
  data = nullptr;
  capacity = 0;
  if (count != 0) {
    data = reinterpret_cast<param_list**>(info.take_array(section, 4, count, sizeof(param_list*)));
    if (data == nullptr) {
      count = 0;
    } else {
      // Whatever the stored slots held is wiped, so a slot is either null or a list taken below.
      std::memset(data, 0, count * sizeof(param_list*));
      for (uint32_t i = 0; i < count; ++i) {
        auto* list = reinterpret_cast<param_list*>(info.take(section, 8, sizeof(param_list)));
        if (list == nullptr) {
          // Slot i received no list, so only those before it count: if the third of three cannot
          // be taken, count becomes 2.
          count = i;
          break;
        }
        data[i] = list;
        list->unmash(info, owner, section);
        if (!info.ok()) {
          // The list has reported; it stays counted but empty, so clearing
          // the vector releases what it took.
          list->entries = nullptr;
          count = i + 1;
          break;
        }
      }
    }
    capacity = count;
  }
  // Measured after the slots and lists were taken, so the extent runs from this record to the end
  // of them. lies_in_place depends on it to tell loaded memory from heap memory.
  in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(this));
}

void nugget_param_lists::post_unmash() {
  for (uint32_t i = 0; data != nullptr && i < count; ++i)
    if (data[i] != nullptr) data[i]->reset();
}

void nugget_param_lists::clear() {
  // Works from the back and shrinks count as it goes. With data null, as after an earlier clear,
  // there is nothing to do, so release_members followed by the destructor is fine.
  while (data != nullptr && count > 0) {
    param_list* list = data[count - 1];
    if (list != nullptr) {
      if (lies_in_place(list))
        list->release();
      else
        delete list;
    }
    data[--count] = nullptr;
  }
  if (data != nullptr && !lies_in_place(data)) mash_heap_free(data);
  // Reset only now, because the lies_in_place checks above still needed the extent.
  in_place_extent = 0;
  count = 0;
  data = nullptr;
  capacity = 0;
}

// ---- ai_params_nugget ----------------------------------------------------------

ai_params_nugget::~ai_params_nugget() {
  param_lists.clear();
  script_name.clear();
}

void ai_params_nugget::post_unmash() {
  path_nugget::post_unmash();
  param_lists.post_unmash();
}

void ai_params_nugget::release_members() {
  param_lists.clear();
  script_name.clear();
}

void ai_params_nugget::unmash(mash_info& info, void* owner, uint32_t section) {
  // The lists come before the name in the stored data. If they fail, the name is not read, as the
  // reading position can no longer be relied on.
  param_lists.unmash(info, this, section);
  if (!info.ok()) return;
  script_name.unmash(info, this, section);
}

state_exit_record* ai_params_nugget::resolve_exit(state_exit_record* out, state_machine* machine,
                                                  const state_exit_record* record, uint32_t) {
  if (out != nullptr && record != nullptr) *out = *record;
  if (!script_name.empty()) {
    // A missing machine or core leaves the actor null, but the callback is still called with it.
    ai_core* core = machine != nullptr ? machine->get_ai_core() : nullptr;
    entity_base* who = core != nullptr ? core->get_actor() : nullptr;
    // Script functions are looked up by the hash of their whole signature, so a script name of
    // "wave" is hashed as "wave()".
    const std::string signature = std::string(script_name.c_str()) + "()";
    const script_argument_record none{script_argument_none, nullptr, 0};
    run_entity_script_callback(who, compute_string_hash(signature.c_str()), &none, &none, &none, &none, &none,
                               &none, &none, &none);
  }
  // Comes last so that it overrides the record copied above: a walk that ended in failure still
  // leads to the named state.
  if (state_name != 0 && out != nullptr) {
    out->kind = state_exit_record::kind_goto;
    out->target = state_name;
    out->code = NO_EXIT;
    out->hand_over = 0;
  }
  return out;
}

// ---- loco_nugget ---------------------------------------------------------------

loco_nugget::~loco_nugget() { drop_navigation_ref(); }

void loco_nugget::drop_navigation_ref() {
  // Only a reference made by binding is deleted. Both fields are then cleared, so a second call
  // does nothing.
  if (navigation_ref != nullptr && ref_made != 0) delete navigation_ref;
  navigation_ref = nullptr;
  ref_made = 0;
}

void loco_nugget::release_members() { drop_navigation_ref(); }

void loco_nugget::unmash(mash_info& info, void* owner, uint32_t section) {
  // Cleared before the read, so a reference that comes with the stored data is never deleted as if
  // binding had made it.
  ref_made = 0;
  mash_read_fixed_pointer(navigation_ref, info, this, section);
}

void loco_nugget::set_position(const vector3d* p) {
  if (p != nullptr) position = *p;
}

void loco_nugget::bind_to_navigation(const vector3d* p) {
  if (wants_navigation_ == 0 || p == nullptr) return;
  const region* r = find_pathfinding_region(*p);
  if (r == nullptr || !ai_world().pf_is_loaded(r) || (ai_world().pf_flags(r) & pf_region_flag_has_pathfinding) == 0)
    return;
  // Made before the lookups below, so when they find nothing it exists with both words 0, or still
  // holds the result of an earlier binding.
  if (navigation_ref == nullptr) {
    navigation_ref = new nugget_navigation_ref{0, 0};
    ref_made = 1;
  }
  const auto* graph = static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r));
  if (graph == nullptr) return;
  navmesh_cell* cell = nullptr;
  float distance = 0.0f;
  const navmesh* mesh =
      region_data_find_cell(graph, *p, &cell, vector3d(0.0f, 1.0f, 0.0f), 0, &distance, false, 0);
  // The distance may have either sign: an element at -1.5 is accepted, one at 2.5 is not.
  if (mesh == nullptr || std::fabs(distance) > navigation_reach) return;
  pathfind_node_get_name(r, &navigation_ref->region_name);
  navigation_ref->element_id = mesh->navmesh_id;
}

void loco_nugget::get_normal(vector3d& out) const { out = vector3d(0.0f, 1.0f, 0.0f); }

bool loco_nugget::get_flag() const { return wants_navigation_ != 0; }

vector3d* loco_nugget::get_position(vector3d* out) const {
  *out = position;
  return out;
}

uint8_t loco_nugget::wants_navigation() const { return wants_navigation_; }

const nugget_navigation_ref* loco_nugget::get_navigation_ref() const { return navigation_ref; }

void edge_nugget::post_unmash() {
  loco_nugget::post_unmash();
  // With keep set, reset returns at once, so the loaded position and navigation reference stay as
  // they are.
  reset(true);
}

void edge_nugget::reset(bool keep) {
  if (keep) return;
  wants_navigation_ = 1;
  drop_navigation_ref();
  position = vector3d(0.0f, 0.0f, 0.0f);
}

// ---- multi_mode_nugget_connection ----------------------------------------------

multi_mode_nugget_connection::~multi_mode_nugget_connection() {
  // release_members leaves this null, so destruction after a release deletes nothing.
  delete crossing;
  crossing = nullptr;
}

void multi_mode_nugget_connection::post_unmash() {
  if (crossing != nullptr) mash_construct_loaded(crossing);
  // The stored word is no valid address in this run; get_target_node looks the node up again from
  // target_index.
  target_node = nullptr;
}

void multi_mode_nugget_connection::release_members() {
  if (crossing != nullptr) {
    // A crossing in the loaded block only lets go of what it holds, as its memory belongs to that
    // block; one made on the heap is deleted.
    if (crossing->is_in_place())
      crossing->release_members();
    else
      delete crossing;
  }
  crossing = nullptr;
}

void multi_mode_nugget_connection::unmash(mash_info& info, void* owner, uint32_t section) {
  mash_read_object_pointer(crossing, info, this, section);
}

path_graph_node* multi_mode_nugget_connection::get_target_node(path_graph* graph) {
  // The first node found is kept, and later calls ignore the graph they are given. A failed lookup
  // leaves null, so the next call tries again.
  if (target_node == nullptr && graph != nullptr) target_node = graph->get_node(static_cast<int32_t>(target_index));
  return target_node;
}

void multi_mode_nugget_connection::bind(path_graph* graph) {
  if (graph == nullptr) return;
  get_target_node(graph);
  if (crossing == nullptr || target_node == nullptr) return;
  vector3d landing(0.0f, 0.0f, 0.0f);
  // Searches straight down from the node. With the node at height 12 and ground at height 4, the 8
  // unit drop lies within the reach of 10 and the nugget lands at 4.
  if (!best_surface_point(target_node->position, vector3d(0.0f, -1.0f, 0.0f), surface_reach, &landing))
    landing = vector3d(0.0f, 0.0f, 0.0f);
  crossing->set_position(&landing);
  // Navigation is looked up at the node, not at the landing point, so the nugget's position and
  // its reference can come from different heights.
  crossing->bind_to_navigation(&target_node->position);
}

// ---- multi_mode_nugget ---------------------------------------------------------

multi_mode_nugget::~multi_mode_nugget() {
  connections.owns_elements = 1;
  connections.clear();
  name.clear();
}

void multi_mode_nugget::post_unmash() {
  nugget::post_unmash();
  connections.post_unmash_elements();
}

void multi_mode_nugget::release_members() {
  connections.owns_elements = 1;
  connections.clear();
  name.clear();
}

void multi_mode_nugget::unmash(mash_info& info, void* owner, uint32_t section) {
  connections.unmash_count(info, this, section);
  connections.unmash(info, this, section);
  // Set before the error check, so a load that fails partway leaves the flag set as well.
  connections.owns_elements = 1;
  if (!info.ok()) return;
  name.unmash(info, this, section);
}

void multi_mode_nugget::set_position(const vector3d* p) {
  // Keeps the address itself, not the coordinates. The caller must pass the position inside a
  // path_graph_node, and that node must outlive its use here, because graph() turns the word back
  // into a node pointer.
  word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

path_graph* multi_mode_nugget::graph() const {
  const auto* node = reinterpret_cast<const path_graph_node*>(static_cast<uintptr_t>(word));
  return node != nullptr ? node->graph : nullptr;
}

const char* multi_mode_nugget::node_name() const { return name.empty() ? nullptr : name.c_str(); }

uint32_t multi_mode_nugget::link_count() const { return connections.count; }

path_graph_node* multi_mode_nugget::link_target(uint32_t index) const {
  if (index >= connections.count || connections.data[index] == nullptr) return nullptr;
  // May store the resolved node in the connection, although this method is const. Before
  // set_position has supplied a node, graph() is null and an unresolved target stays null.
  return connections.data[index]->get_target_node(graph());
}

loco_nugget* multi_mode_nugget::find_connection_nugget(const path_graph_node* node) {
  if (node == nullptr) return nullptr;
  path_graph* g = graph();
  for (multi_mode_nugget_connection* c : connections)
    if (c != nullptr && c->get_target_node(g) == node) return c->crossing;
  return nullptr;
}

void multi_mode_nugget::bind_connections(path_graph* g) {
  for (multi_mode_nugget_connection* c : connections)
    if (c != nullptr) c->bind(g);
}

// Covers each mash class the header declares; one added there needs its line here too, or the
// registry never learns of it.
void bind_path_nugget_mash_classes() {
  mash_bind_class<path_nugget>();
  mash_bind_class<ai_params_nugget>();
  mash_bind_class<loco_nugget>();
  mash_bind_class<edge_nugget>();
  mash_bind_class<zip_nugget>();
  mash_bind_class<jump_nugget>();
  mash_bind_class<wall_jump_nugget>();
  mash_bind_class<multi_mode_nugget>();
  mash_bind_class<multi_mode_nugget_connection>();
}
