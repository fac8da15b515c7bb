#include "ai/data/state_graph.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ai/framework/states/state_machine.h"
#include "ai/data/ai_resource_checks.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/packs/resource_context.h"

namespace {

// A node placed 8-aligned in the section and fixed up; null on a fault.
state_graph_node* unmash_node(mash_info& info, void* owner, uint32_t section) {
  auto* node = reinterpret_cast<state_graph_node*>(info.take(section, 8, sizeof(state_graph_node)));
  if (node == nullptr) return nullptr;
  node->unmash(info, owner, section);
  return info.ok() ? node : nullptr;
}

void release_node(state_graph_node* node, bool in_place) {
  if (in_place)
    node->release_members();
  else
    delete node;
}

}  // namespace

void state_graph_node::unmash(mash_info& info, void* owner, uint32_t section) {
  params.unmash(info, owner, section);
  transitions.list.unmash_count(info, owner, section);
  transitions.list.unmash(info, owner, section);
  transitions.owns = 0;
}

void state_graph_node::release_members() {
  params.release();
  transitions.list.release();
}

void state_graph::unmash(mash_info& info, void* owner, uint32_t section) {
  index = nullptr;  // the member's bytes are no pointer of ours
  // The empty member has nothing to fix. The node vector: its count, the
  // slot array, then each node with its own members right behind it.
  ai_unmash_records(nodes, info, section, [&](mash_info& in) { return unmash_node(in, owner, section); });
  start = nullptr;
  if (info.read_presence()) start = unmash_node(info, owner, section);
  // The in-place extent covers the start node too, so that its release can
  // tell it from one made at run time.
  nodes.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) -
                                                reinterpret_cast<uintptr_t>(&nodes));
}

bool state_graph::check_loaded(char* why, uint32_t why_size) const {
  for (uint32_t i = 0; i < nodes.count; ++i) {
    const state_graph_node* node = nodes.data[i];
    if (i > 0 && !(nodes.data[i - 1]->name < node->name)) {
      std::snprintf(why, why_size, "state graph nodes out of order at %u (0x%08x after 0x%08x)", i, node->name,
                    nodes.data[i - 1]->name);
      return false;
    }
    char what[48];
    std::snprintf(what, sizeof(what), "state graph node 0x%08x", node->name);
    if (!ai_params_ascend(node->params, what, why, why_size)) return false;
  }
  if (start != nullptr && !ai_params_ascend(start->params, "state graph start node", why, why_size)) return false;
  return true;
}

void state_graph::post_load() {
  name = 0;
  for (uint32_t i = 0; i < nodes.count; ++i)
    if (nodes.data[i] != nullptr) nodes.data[i]->params.reset();
  if (start != nullptr) start->params.reset();
  build_index();
  state_graph_check_states(*this);
}

void state_graph::release() {
  free_index();
  // The vector releases loaded nodes and deletes run-time ones, last first,
  // then frees its slot array when it grew out of the block.
  nodes.owns_elements = 1;
  const bool start_in_place = start != nullptr && nodes.lies_in_place(start);
  state_graph_node* const first = start;
  nodes.clear();
  if (first != nullptr) release_node(first, start_in_place);
  start = nullptr;
}

void state_graph::build_index() {
  free_index();
  state_graph_node* const* data = nodes.data;
  const uint32_t count = nodes.count;
  // Past 2^26 nodes the slot count would not fit; no block holds that many.
  if (data == nullptr || count == 0 || count > (1u << 26)) return;
  for (uint32_t i = 0; i < count; ++i) {
    // Names that repeat or fall could make the table and the search answer
    // differently; such a graph (check_loaded refuses it) is only searched.
    if (data[i] == nullptr || (i > 0 && !(data[i - 1]->name < data[i]->name))) return;
  }
  uint32_t bits = 1;
  while ((1u << bits) < 2 * count) ++bits;
  const uint32_t slot_count = 1u << bits;
  void* block = mash_heap_alloc(sizeof(state_graph_index) + slot_count * sizeof(state_graph_index::slot));
  if (block == nullptr) return;
  auto* made = ::new (block) state_graph_index{count, 32 - bits, slot_count - 1, 0};
  state_graph_index::slot* slots = made->slots();
  std::memset(static_cast<void*>(slots), 0, slot_count * sizeof(state_graph_index::slot));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = made->home(data[i]->name);
    while (slots[at].node != nullptr) at = (at + 1) & made->mask;
    slots[at] = {data[i]->name, data[i]};
  }
  index = made;
}

void state_graph::free_index() {
  if (index == nullptr) return;
  index->~state_graph_index();
  mash_heap_free(index);
  index = nullptr;
}

const state_graph_node* state_graph::search_nodes(uint32_t node_name) const {
  state_graph_node* const* data = nodes.data;
  uint32_t lo = 0;
  uint32_t hi = nodes.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint32_t key = data[mid]->name;
    if (key == node_name) return data[mid];
    if (key < node_name)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

state_graph* find_state_graph(resource_key machine_id, resource_pack_slot* slot) {
  if (machine_id.type != state_graph_resource_type) return nullptr;
  return static_cast<state_graph*>(ai_resource_find(machine_id, slot));
}

void install_state_graph_resource_handler() {
  resource_handler_table_set(state_graph_resource_type,
                             &make_resource_handler<mashable_resource_handler<state_graph>>);
}
