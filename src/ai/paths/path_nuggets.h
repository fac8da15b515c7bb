#pragma once
// The nuggets the AI puts on path graph nodes and connections: what an actor
// does when it arrives at a node (path_nugget, ai_params_nugget), where a
// locomotion move lands or takes off (loco_nugget and its kinds) and which
// move crosses to which node (multi_mode_nugget and its connections). All are
// loaded in place with their graph. An optional owned object in the stored
// data (a loco nugget's navigation reference, a connection's nugget) is
// announced by the presence byte 0xAF.

#include <cstddef>
#include <cstdint>

#include "ai/framework/states/enhanced_state.h"
#include "ai/pathfinding/graphs/nugget.h"
#include "core/strings/mstring.h"
#include "resources/mash/mash_ptr_vector.h"

class state_machine;
struct param_list;
struct path_graph;
struct path_graph_node;

// The navigation element nearest a loco nugget: its region's name and the
// element's id within the region.
struct nugget_navigation_ref {
  uint32_t region_name;
  uint32_t element_id;
};
static_assert(sizeof(nugget_navigation_ref) == 8);

// The patrol's send of an actor to a node: the state's actor walks to the
// node's position (a pathed goto that may fall back to a straight one when
// allowed) and the state's EXIT_WITH_SUCCESS follow-up is written to out.
// A state without an ai_core sends nothing; the follow-up is still given.
state_exit_record* patrol_send_to_node(enhanced_state* state, state_exit_record* out, const path_graph_node* node,
                                       float speed, float radius, bool strafe, bool allow_fallback);

// A plain node nugget.
class path_nugget : public nugget {
  MASH_CLASS(path_nugget, "path_nugget", nugget)
 public:
  path_nugget() {}
  // The node was chosen as the patrol's next: the actor is sent there as the
  // patrol sends it to a node that carries nothing (no strafing, fallback
  // allowed).
  virtual state_exit_record* on_node_chosen(state_exit_record* out, enhanced_state* state,
                                            const path_graph_node* node, float speed, float radius);
  // What the walk to the node hands on when it ends (with success 1 or
  // failure 2): the exit record it was given.
  virtual state_exit_record* resolve_exit(state_exit_record* out, state_machine* machine,
                                          const state_exit_record* record, uint32_t code);
};
static_assert(sizeof(path_nugget) == 8);

// The parameter lists of an ai_params_nugget: the same words as a pointer
// vector, but the lists are plain records loaded 8-aligned behind the slots.
struct nugget_param_lists {
  uint32_t in_place_extent;
  uint32_t count;
  param_list** data;
  uint32_t capacity;
  uint8_t pad[4];

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Each list's post-load step.
  void post_unmash();
  // Lists in the loaded block are released, others destroyed; the slots are
  // freed unless loaded; every word becomes 0.
  void clear();
  bool lies_in_place(const void* p) const;
};
static_assert(sizeof(nugget_param_lists) == 20);

// A node nugget that, when the walk to its patrol node ends, runs a script
// function of the actor and may send its state machine to a named state.
class ai_params_nugget : public path_nugget {
  MASH_CLASS_GLUE(ai_params_nugget, "ai_params_nugget", path_nugget)
 public:
  explicit ai_params_nugget(mash_in_place_t t) : path_nugget(t), script_name(mString::in_place_tag{}) {}
  ai_params_nugget() : state_name(0), param_lists{}, script_name() {}
  ~ai_params_nugget() override;

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // The record given; the actor's script function "<script name>()" run
  // first when a script name is set; a state name set sends the machine
  // there ({go to, state name, no exit, 0}) whatever the walk's outcome.
  state_exit_record* resolve_exit(state_exit_record* out, state_machine* machine, const state_exit_record* record,
                                  uint32_t code) override;

  uint32_t state_name;  // string_hash; 0 for none
  // Carried for the path-graph code; nothing here reads them.
  nugget_param_lists param_lists;
  mString script_name;
};
static_assert(offsetof(ai_params_nugget, state_name) == 8);
static_assert(offsetof(ai_params_nugget, param_lists) == 12);
static_assert(offsetof(ai_params_nugget, script_name) == 32);
static_assert(sizeof(ai_params_nugget) == 44);

// A locomotion point (where a move lands or takes off) with, once bound, the
// navigation element nearest it.
class loco_nugget : public nugget {
  MASH_CLASS(loco_nugget, "loco_nugget", nugget)
 public:
  loco_nugget() : position(0.0f, 0.0f, 0.0f), wants_navigation_(0), ref_made(0), pad2{}, navigation_ref(nullptr) {}
  ~loco_nugget() override;

  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  void set_position(const vector3d* p) override;
  // With wants navigation set, in a loaded region that has navigation: the
  // reference (made empty when there is none) takes the region's name and
  // the id of the element nearest the position within 2.0; when none is
  // found it keeps what it held.
  void bind_to_navigation(const vector3d* p) override;

  // The normal of the surface the hop meets at the point (a wall jump's
  // wall). The stored record keeps no normal, so it is world up for now.
  // TODO(ai): where the record or the navigation binding keeps the surface's
  // normal at the point is not known.
  virtual void get_normal(vector3d& out) const;
  // The nugget's one flag byte (its navigation wish).
  virtual bool get_flag() const;
  virtual vector3d* get_position(vector3d* out) const;
  virtual uint8_t wants_navigation() const;
  virtual const nugget_navigation_ref* get_navigation_ref() const;

  // Lets the reference go: one loaded with the nugget is only dropped, one
  // made by binding is freed.
  void drop_navigation_ref();

  vector3d position;
  uint8_t wants_navigation_;
  uint8_t ref_made;  // the reference was made by binding (not loaded)
  uint8_t pad2[2];
  nugget_navigation_ref* navigation_ref;
};
static_assert(offsetof(loco_nugget, position) == 8);
static_assert(offsetof(loco_nugget, wants_navigation_) == 20);
static_assert(offsetof(loco_nugget, navigation_ref) == 24);
static_assert(sizeof(loco_nugget) == 28);

// The kinds differ only in what they are: the locomotion layers ask.
class edge_nugget : public loco_nugget {
  MASH_CLASS(edge_nugget, "edge_nugget", loco_nugget)
 public:
  edge_nugget() {}
  void post_unmash() override;
  // Not keeping: back to wanting navigation, no reference, the zero point.
  virtual void reset(bool keep);
};
class zip_nugget : public loco_nugget {
  MASH_CLASS(zip_nugget, "zip_nugget", loco_nugget)
 public:
  zip_nugget() {}
};
class jump_nugget : public loco_nugget {
  MASH_CLASS(jump_nugget, "jump_nugget", loco_nugget)
 public:
  jump_nugget() {}
};
class wall_jump_nugget : public loco_nugget {
  MASH_CLASS(wall_jump_nugget, "wall_jump_nugget", loco_nugget)
 public:
  wall_jump_nugget() {}
};
static_assert(sizeof(edge_nugget) == 28 && sizeof(zip_nugget) == 28 && sizeof(jump_nugget) == 28 &&
              sizeof(wall_jump_nugget) == 28);

// A connection of a multi-mode nugget: the node it leads to and the move
// that crosses there.
class multi_mode_nugget_connection : public mash_virtual_base {
  MASH_CLASS(multi_mode_nugget_connection, "multi_mode_nugget_connection", mash_virtual_base)
 public:
  multi_mode_nugget_connection() : target_index(0), target_node(nullptr), crossing(nullptr) {}
  ~multi_mode_nugget_connection() override;

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // Resolves the target node in the graph when it is not yet; then, with a
  // nugget, places it on the surface below the node (the zero point when
  // there is none within 10) and binds it to the navigation at the node.
  virtual void bind(path_graph* graph);
  // The target node, resolved in the graph when it is not yet; null when
  // the index lies outside the graph.
  path_graph_node* get_target_node(path_graph* graph);

  uint32_t target_index;
  path_graph_node* target_node;  // resolved at run time
  loco_nugget* crossing;         // owned; null when none
};
static_assert(sizeof(multi_mode_nugget_connection) == 16);

// A node nugget listing the connections out of its node. Its word is the
// node the graph told it of (its position setter is handed the node, whose
// record begins with the position), so the connections resolve in the
// node's graph.
class multi_mode_nugget : public nugget {
  MASH_CLASS_GLUE(multi_mode_nugget, "multi_mode_nugget", nugget)
 public:
  explicit multi_mode_nugget(mash_in_place_t t) : nugget(t), name(mString::in_place_tag{}) {}
  multi_mode_nugget() : word(0), connections{}, name() { connections.owns_elements = 1; }
  ~multi_mode_nugget() override;

  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  void set_position(const vector3d* p) override;
  const char* node_name() const override;
  uint32_t link_count() const override;
  path_graph_node* link_target(uint32_t index) const override;

  // The nugget of the first connection that leads to the node (resolving
  // targets on the way); null for a null node or when none leads there.
  loco_nugget* find_connection_nugget(const path_graph_node* node);
  // Each connection's bind with the graph, in order (the graph's loading).
  void bind_connections(path_graph* graph);

  path_graph* graph() const;

  uint32_t word;
  mash_ptr_vector<multi_mode_nugget_connection> connections;
  mString name;
};
static_assert(offsetof(multi_mode_nugget, word) == 8);
static_assert(offsetof(multi_mode_nugget, connections) == 12);
static_assert(offsetof(multi_mode_nugget, name) == 32);
static_assert(sizeof(multi_mode_nugget) == 44);

// Binds the nugget classes to the class registry (the world's start-up).
void bind_path_nugget_mash_classes();
