/*
 * Shares streaming slots out among candidate packs, one pass at a time. run_pass() has the collect
 * callback fill a single pair list, sorts it and hands the whole list to each group, which picks
 * out its own nodes. The registry owns nodes and groups, so pointers from add_group(), add_node()
 * and find() hold only until clear().
 */
#include "resources/packs/pack_stream_registry.h"

#include <algorithm>
#include <cstring>

#include "core/strings/string_hash.h"

pack_stream_group::pack_stream_group(pack_stream_registry* owner, const partition_descriptor* desc)
    : descriptor(desc), registry(owner) {
  selection.reserve(slot_limit());
}

// A skipped pair gets no second look. With two slots and A at 1, B at 2 requiring C, and C at 3: A
// is taken, B is skipped because C is not selected yet, and C takes the second slot.
void pack_stream_group::assign(const std::vector<pack_stream_pair>& pairs) {
  for (pack_stream_node* node : selection) {
    node->flags &= ~pack_stream_node::flag_selected;
    node->priority = pack_stream_node::not_selected;
  }
  selection.clear();
  for (const pack_stream_pair& pair : pairs) {
    pack_stream_node* node = pair.node;
    if (node->group != this) continue;
    // The required node may sit in another group: one created earlier has already chosen in this
    // pass, one created later still shows its previous choice.
    if (node->required != nullptr && !node->required->selected()) continue;
    node->priority = pair.priority;
    node->flags |= pack_stream_node::flag_selected;
    selection.push_back(node);
    // Tested after the append: a group without slots still takes one node.
    if (selection.size() >= slot_limit()) break;
  }
}

void pack_stream_registry::clear() {
  built = 0;
  for (pack_stream_node* node : nodes) delete node;
  nodes.clear();
  for (pack_stream_group* group : groups) delete group;
  groups.clear();
}

pack_stream_group* pack_stream_registry::add_group(const partition_descriptor* descriptor) {
  groups.push_back(new pack_stream_group(this, descriptor));
  return groups.back();
}

pack_stream_node* pack_stream_registry::add_node(const char* name, const uint32_t key[2],
                                                 const partition_descriptor* descriptor) {
  pack_stream_group* group = nullptr;
  for (pack_stream_group* g : groups) {
    if (g->descriptor == descriptor) {
      group = g;
      break;
    }
  }
  auto* node = new pack_stream_node{};
  if (name != nullptr) strncpy(node->name, name, sizeof(node->name));
  // The hash is of the name as kept, so a name cut at 32 bytes hashes as cut.
  char kept[sizeof(node->name) + 1] = {};
  // strncpy writes no terminator for a name of 32 characters or more, so the hash reads a copy
  // with one extra zero byte.
  memcpy(kept, node->name, sizeof(node->name));
  node->name_hash = compute_string_hash(kept);
  node->key[0] = key[0];
  node->key[1] = key[1];
  node->group = group;
  node->priority = 0;
  node->flags = 0;
  nodes.push_back(node);
  // find() does a binary search and needs this order; nodes with equal hashes have no fixed order
  // among themselves.
  std::sort(nodes.begin(), nodes.end(),
            [](const pack_stream_node* a, const pack_stream_node* b) { return a->name_hash < b->name_hash; });
  return node;
}

pack_stream_node* pack_stream_registry::find(uint32_t name_hash) const {
  auto it = std::lower_bound(nodes.begin(), nodes.end(), name_hash,
                             [](const pack_stream_node* n, uint32_t h) { return n->name_hash < h; });
  return it != nodes.end() && (*it)->name_hash == name_hash ? *it : nullptr;
}

void pack_stream_registry::run_pass() {
  if (!built || collect == nullptr) return;
  pairs_.clear();
  collect(*this, pairs_);
  // Priorities must not be NaN, which would break the ordering std::sort requires.
  std::sort(pairs_.begin(), pairs_.end(),
            [](const pack_stream_pair& a, const pack_stream_pair& b) { return a.priority < b.priority; });
  for (pack_stream_group* group : groups) group->assign(pairs_);
}
