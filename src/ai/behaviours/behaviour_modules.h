#pragma once
// Small behaviour modules of an actor's AI: the slave module (kind 27),
// which records the masters that took control of the actor and keeps the
// "slave" base machine pushed while it has one; the search module (kind 26)
// and the path-graph module (kind 24), which carry the parameters of search
// behaviour and the actor's patrol progress on a path graph.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/math/vector3d.h"
#include "resources/resource_key.h"
#include "core/locks/recursive_lock.h"
#include "resources/mash/mash_vector.h"

class actor;
struct path_graph;
struct path_graph_node;

// One controller of an enslaved actor: its entity handle and the
// controller's identifier (the animation layer it holds).
struct slave_master_entry {
  uint32_t master;
  uint32_t id;
};
static_assert(sizeof(slave_master_entry) == 8);

class slave_inode : public info_node {
  MASH_CLASS_GLUE(slave_inode, "slave_inode", info_node)

 public:
  slave_inode();
  explicit slave_inode(mash_in_place_t t) : info_node(t) {}
  ~slave_inode() override;

  void post_unmash() override;
  // The master list freed when it grew onto the heap (a list still lying in
  // the loaded data is only forgotten); then the module's own release.
  void release_members() override;
  // The list read in place after the module's parameters.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // The first entry whose id is `id`; null when none. The pointer is good
  // until the list next changes.
  slave_master_entry* find_master(uint32_t id);
  bool has_master(uint32_t id);
  // Appends the entry. The first one pushes the owner's "slave" base
  // machine at once and marks the owner enslaved (the pop request
  // withdrawn). False when the list could not grow.
  bool add_master(uint32_t master, uint32_t id);
  // Drops the first entry of that master, the order of the rest kept. An
  // empty list afterwards (also one that was already empty) un-marks the
  // owner and asks its next frame to pop the "slave" machine.
  void remove_master(uint32_t master);
  // A two-word command from the owner's script services.
  // TODO(civilians): what the command does comes with the action AI that
  // sends it; until then it is accepted and ignored.
  void slave_command(uint32_t a, uint32_t b);

  uint32_t master_count() const { return masters.size(); }
  const slave_master_entry& master_at(uint32_t i) const { return masters[i]; }

  recursive_lock lock;
  mash_vector<slave_master_entry> masters;

 private:
  void drop_masters();
};
static_assert(offsetof(slave_inode, lock) == 48);
static_assert(offsetof(slave_inode, masters) == 64);
static_assert(sizeof(slave_inode) == 80);

// The slave module of a core; null without one (or for a null core).
slave_inode* find_slave_module(ai_core* core);

// The search for a lost target counts here the places searched in a row.
class search_inode : public info_node {
  MASH_CLASS_GLUE(search_inode, "search_inode", info_node)

 public:
  search_inode() : search_count(0) {}
  explicit search_inode(mash_in_place_t t) : info_node(t) {}

  // A loaded module starts a search afresh.
  void post_unmash() override;

  int32_t search_count;
};
static_assert(offsetof(search_inode, search_count) == 48);
static_assert(sizeof(search_inode) == 56);

class path_graph_inode : public info_node {
  MASH_CLASS_GLUE(path_graph_inode, "path_graph_inode", info_node)

 public:
  path_graph_inode() : graph(nullptr), current_node(nullptr), previous_node(nullptr) {}
  explicit path_graph_inode(mash_in_place_t t) : info_node(t) {}

  // A loaded module starts with no patrol progress.
  void post_unmash() override;
  void set_owner(ai_core* core) override { info_node::set_owner(core); }

  // The patrol's next node for the actor (its position for the nearest
  // node), copied to `out` when given. The graph is bound afresh, the
  // progress restarting, whenever none is bound, the core's "PATH_GRAPH"
  // now names another graph, or the module's "enable_patrol" is 0 (which
  // binds none). The first pick is the core's "PATH_GRAPH_START_NODE" (no
  // node outside the graph) or else the node nearest the actor; later ones
  // the graph's next node after the current one. False when no node was
  // chosen (the progress then stays as it was, bar a rebinding).
  bool select_next_patrol_node(const actor* who, vector3d* out);
  // Graph, current and previous node all null.
  void clear_patrol();
  // Whether the actor has a patrol to walk: with "enable_patrol" 0 never
  // (the progress cleared); without a bound graph the core's "PATH_GRAPH" is
  // bound first (none: no patrol). Before the first pick, whether the graph
  // has a node near the actor; afterwards, whether it names a next node.
  bool has_patrol_graph(const actor* who);

  path_graph* graph;
  path_graph_node* current_node;
  path_graph_node* previous_node;
};
static_assert(offsetof(path_graph_inode, graph) == 48);
static_assert(sizeof(path_graph_inode) == 64);

// The key of the path graph the core's "PATH_GRAPH" names (type 77); an
// empty key without the parameter or a core.
resource_key patrol_graph_key(const ai_core* core);

// Binds the three module classes to the class registry (world start-up).
void bind_behaviour_module_mash_classes();
