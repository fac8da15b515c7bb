/*
 * Answers script calls about path graphs looked up by name, and about paths and surfaces between
 * bare points. A handler gets the script stack and the start of its argument block, reads its
 * arguments at fixed byte offsets and pushes one result. Graph handlers open the owner context
 * first, then resolve the name, and a null graph or node becomes a fallback answer instead of a
 * fault. The table at the end pairs each handler with its block size and script name.
 */
#include "natives/path/path_graph_natives.h"

#include <cfloat>
#include <cstdint>

#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/probes/surface_probes.h"
#include "ai/pathfinding/path_request.h"
#include "core/math/vector3d.h"
#include "natives/collision/line_info_natives.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// Each lookup of a graph runs in the calling thread's pack context when it
// was started for a pack (left again on every path by the scope).
const path_graph* graph_at(script_stack* stack, const uint8_t* at) { return loaded_path_graph_lookup(script_native_str(stack, at, 0)); }
// Expects the index in the slot right after the name. The fraction is dropped, so 1.9 asks for
// node 1, and a null graph passes through as a null node.
const path_graph_node* node_at(const path_graph* graph, const uint8_t* at) {
  return graph != nullptr ? graph->get_node(script_number_to_int(script_native_num(at, n))) : nullptr;
}

void num_nodes(script_stack* s, const uint8_t* at) {
  const script_native_owner_context context(s);
  const path_graph* graph = graph_at(s, at);
  script_stack_push_num(s, graph != nullptr ? static_cast<float>(graph->nodes.count) : 0.0f);
}
// (name, point, line of sight): the index of the nearest node (the nearest
// a clear line reaches, with the switch on); -1 for none.
void closest_node(script_stack* s, const uint8_t* at) {
  const script_native_owner_context context(s);
  const path_graph* graph = graph_at(s, at);
  // Stays -1 when the graph is unknown, no node qualifies, or the index found is not below the
  // node count.
  float result = -1.0f;
  if (graph != nullptr) {
    const bool line_of_sight = script_native_above(script_native_num(at, n + v), 0.0001f);
    const path_graph_node* node = graph->nearest_node(script_native_vector(at, n), -1, line_of_sight, -FLT_MAX, "none");
    if (node != nullptr) {
      const uint32_t index = graph->find_node_index(node);
      if (index < graph->nodes.count) result = static_cast<float>(index);
    }
  }
  script_stack_push_num(s, result);
}
void node_pos(script_stack* s, const uint8_t* at) {
  const script_native_owner_context context(s);
  const path_graph_node* node = node_at(graph_at(s, at), at);
  script_native_push_vector(s, node != nullptr ? node->position : vector3d(0.0f, 0.0f, 0.0f));
}
void node_num_edges(script_stack* s, const uint8_t* at) {
  const script_native_owner_context context(s);
  const path_graph_node* node = node_at(graph_at(s, at), at);
  script_stack_push_num(s, node != nullptr ? static_cast<float>(node->edges.count) : 0.0f);
}
void nearest_position(script_stack* s, const uint8_t* at) {
  const script_native_owner_context context(s);
  const path_graph* graph = graph_at(s, at);
  script_native_push_vector(s, graph != nullptr ? graph->nearest_position(script_native_vector(at, n))
                                                : vector3d(0.0f, 0.0f, 0.0f));
}

// No graph name comes first here, so the points start at offset 0 and no owner context is opened.
void can_path_between(script_stack* s, const uint8_t* at) {
  script_native_push_bool(s, can_path_between_points(script_native_vector(at, 0), script_native_vector(at, v)));
}

// (position, radius, line, preferred direction, diagonals, horizontal only):
// the line receives the surface found only when it is one of the calling
// instance's own lines; any other word gets nothing written into it.
void best_surface_pos(script_stack* s, const uint8_t* at) {
  // The line's slot follows position and radius, hence v + n; the direction starts at v + 2n and
  // the two switches lie at 2v + 2n and 2v + 3n.
  line_info* line = script_owned_line_info(s, script_native_word(at, v + n));
  // These two switches turn on above 0.5, not above 0.0001 as in closest_node, so 0.3 counts as
  // off.
  const bool found = find_best_surface_pos(script_native_vector(at, 0), script_native_num(at, v), line,
                                           script_native_vector(at, v + 2 * n),
                                           script_native_num(at, 2 * v + 2 * n) > 0.5f,
                                           script_native_num(at, 2 * v + 3 * n) > 0.5f);
  script_native_push_bool(s, found);
}

template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The size must equal the sum of the argument types in the name and cover the offsets the handler
// reads: str, vector3d, num is 2n + v.
const script_core_native all[] = {
    entry<n, num_nodes>({0, 218, "slf__get_path_graph_num_nodes__str__t"}),
    entry<2 * n + v, closest_node>({0, 453, "slf__get_path_graph_closest_node__str__vector3d__num__t"}),
    entry<2 * n, node_pos>({0, 679, "slf__get_path_graph_node_pos__str__num__t"}),
    entry<2 * n, node_num_edges>({0, 899, "slf__get_path_graph_node_num_edges__str__num__t"}),
    entry<n + v, nearest_position>({0, 454, "slf__find_nearest_position_on_path_graph__str__vector3d__t"}),
    entry<2 * v, can_path_between>({0, 653, "slf__can_path_between_points__vector3d__vector3d__t"}),
    entry<2 * v + 4 * n, best_surface_pos>(
        {0, 829, "slf__get_best_surface_pos__vector3d__num__line_info__vector3d__num__num__t"}),
};

}  // namespace

std::span<const script_core_native> path_graph_natives() { return all; }
