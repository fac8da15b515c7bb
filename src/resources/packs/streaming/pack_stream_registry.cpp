/*
 * Decides which packs world streaming wants and moves the partitions' slots towards that choice.
 * resolve ties the nodes to the table of contents and to their parents; run_pass then sorts the
 * candidates and lets the groups mark their selections; advance has the groups compare those
 * selections with their slots and request or evict. Passes and updates meet only in the nodes'
 * flags and priorities and the groups' selections, so one pass can serve many updates. The
 * registry owns nodes and groups; the pointers between them are borrowed.
 */
#include "resources/packs/streaming/pack_stream_registry.h"

#include <algorithm>
#include <cstring>

#include "core/strings/string_hash.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_system.h"

uint8_t pack_stream_suppress = 0;

namespace {

// The low 32 bits of the node's address, as stored in an entry's toc_value. clear rebuilds the
// same word to recognise its own mark.
uint32_t toc_word_of(const pack_stream_node* node) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node));
}

}  // namespace

pack_stream_group::pack_stream_group(pack_stream_registry* owner, const partition_descriptor* desc,
                                     resource_partition* bound)
    : descriptor(desc), registry(owner), partition(bound) {
  selection.reserve(slot_limit());
}

pack_stream_node* pack_stream_group::node_of_slot(const resource_pack_slot* slot) const {
  if (slot == nullptr || slot->state == pack_slot_empty || registry == nullptr) return nullptr;
  // The slot's toc value names the node too, but a pack that was never
  // resolved carries the table's own word there: the name is the safe key.
  return registry->find(slot->key.name);
}

// Searches this group's own partition only. An unloading slot counts too unless loaded is set, so
// update does not request a pack again while its old slot is still emptying.
bool pack_stream_group::holds(const pack_stream_node* node, bool loaded) const {
  if (partition == nullptr || node == nullptr) return false;
  for (const worldly_pack_slot* s : partition->slots) {
    if (s->state == pack_slot_empty || s->key.name != node->name_hash) continue;
    if (!loaded || s->state == pack_slot_loaded) return true;
  }
  return false;
}

// A pack may go when nothing selects it and none of its dependants' packs
// is held: a parent stays while any child is in a slot.
bool pack_stream_group::may_go(const pack_stream_node* node) const {
  // A pack without a node has nothing that selects it and no known dependants.
  if (node == nullptr) return true;
  if (node->selected()) return false;
  for (const pack_stream_node* child : node->dependants)
    if (holds(child)) return false;
  return true;
}

bool pack_stream_group::evict() {
  if (partition == nullptr) return false;
  worldly_pack_slot* victim = nullptr;
  float worst = 0.0f;
  for (worldly_pack_slot* s : partition->slots) {
    if (s->state != pack_slot_loaded) continue;
    pack_stream_node* node = node_of_slot(s);
    if (!may_go(node)) continue;
    // A node dropped by a pass and a pack without a node both rank as FLT_MAX; a node that no pass
    // has taken still has the 0 from add_node and goes after them.
    float priority = node != nullptr ? node->priority : pack_stream_node::not_selected;
    // The null test admits the first candidate even at priority 0; the strict comparison keeps the
    // earlier slot on a tie.
    if (victim == nullptr || priority > worst) {
      victim = s;
      worst = priority;
    }
  }
  pack_streamer& streamer = partition->streamer;
  if (victim != nullptr) {
    // The slot becomes unloading, not empty, so the update that evicts it cannot refill it.
    victim->notify(pack_event_unload_requested, &streamer, nullptr);
    victim->state = pack_slot_unloading;
    return true;
  }
  if (streamer.state != pack_streamer_reading || streamer.slot == nullptr) return false;
  pack_stream_node* reading = registry != nullptr ? registry->find(streamer.name_hash) : nullptr;
  bool goes = may_go(reading);
  if (!goes && pack_stream_suppress && reading != nullptr) {
    // Suppressed: a selected pack may be cancelled too, once.
    goes = true;
    // may_go refuses for either of two reasons. Testing the children again makes suppression waive
    // the selection but not a held dependant.
    for (const pack_stream_node* child : reading->dependants)
      if (holds(child)) goes = false;
    if (goes) pack_stream_suppress = 0;
  }
  if (!goes) return false;
  streamer.cancel();
  return true;
}

void pack_stream_group::update(float) {
  if (partition == nullptr) return;
  int32_t free_slot = -1;
  for (size_t i = 0; i < partition->slots.size(); ++i) {
    if (partition->slots[i]->state == pack_slot_empty) {
      free_slot = static_cast<int32_t>(i);
      break;
    }
  }
  // An eviction here does not change free_slot: without an empty slot the request waits for a
  // later update.
  if (free_slot < 0 || selection.empty() || pack_stream_suppress) evict();
  if (selection.empty() || free_slot < 0) return;
  pack_streamer& streamer = partition->streamer;
  // A second request made before the first has settled could name the same slot.
  if (streamer.state != pack_streamer_idle || streamer.queued() != 0) return;
  // The selection is in ascending priority, and a pack that cannot be requested yet does not block
  // those behind it.
  for (pack_stream_node* node : selection) {
    if (holds(node)) continue;
    if (node->required != nullptr && !holds(node->required, true)) continue;
    if (node->toc_entry == nullptr) continue;
    // A name that fills all 32 bytes has no terminator; the extra zero byte supplies it.
    char name[sizeof(node->name) + 1] = {};
    memcpy(name, node->name, sizeof(node->name));
    streamer.queue_request(name, free_slot);
    return;
  }
  // Reached when no selected pack could be requested, for example because all are held already.
  evict();
}

void pack_stream_group::assign(const std::vector<pack_stream_pair>& pairs) {
  // The old selection is withdrawn first, so a node left out ends as not selected, and a required
  // node of this group counts only if this pass takes it again.
  for (pack_stream_node* node : selection) {
    node->flags &= ~pack_stream_node::flag_selected;
    node->priority = pack_stream_node::not_selected;
  }
  selection.clear();
  for (const pack_stream_pair& pair : pairs) {
    pack_stream_node* node = pair.node;
    if (node->group != this) continue;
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
  // Follows the entries found by resolve, so that table must still be in memory here.
  for (pack_stream_node* node : nodes) {
    // The table entry must not keep naming a node that is gone.
    if (node->toc_entry != nullptr && node->toc_entry->toc_value == toc_word_of(node)) node->toc_entry->toc_value = 0;
    delete node;
  }
  nodes.clear();
  for (pack_stream_group* group : groups) delete group;
  groups.clear();
}

pack_stream_group* pack_stream_registry::add_group(const partition_descriptor* descriptor,
                                                   resource_partition* partition) {
  groups.push_back(new pack_stream_group(this, descriptor, partition));
  return groups.back();
}

pack_stream_node* pack_stream_registry::add_node(const char* name, const uint32_t key[2],
                                                 const partition_descriptor* descriptor) {
  pack_stream_group* group = nullptr;
  // Descriptors are matched by address, not by content.
  for (pack_stream_group* g : groups) {
    if (g->descriptor == descriptor) {
      group = g;
      break;
    }
  }
  auto* node = new pack_stream_node{};
  if (name != nullptr) memcpy(node->name, name, strnlen(name, sizeof(node->name)));
  // The hash is of the name as kept, so a name cut at 32 bytes hashes as cut.
  char kept[sizeof(node->name) + 1] = {};
  memcpy(kept, node->name, sizeof(node->name));
  node->name_hash = compute_string_hash(kept);
  node->key[0] = key[0];
  node->key[1] = key[1];
  node->group = group;
  node->priority = 0;
  node->flags = 0;
  node->toc_entry = nullptr;
  nodes.push_back(node);
  // find is a binary search, so the order must hold after each insertion.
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
  std::sort(pairs_.begin(), pairs_.end(),
            [](const pack_stream_pair& a, const pack_stream_pair& b) { return a.priority < b.priority; });
  // A required pack must belong to an earlier group, or come earlier in the same group, for this
  // pass's choice of it to count.
  for (pack_stream_group* group : groups) group->assign(pairs_);
}

void pack_stream_registry::resolve(const ruvade_toc* toc) {
  for (pack_stream_node* node : nodes) {
    node->toc_entry = toc != nullptr ? ruvade_toc_find(toc, node->name_hash) : nullptr;
    if (node->toc_entry == nullptr) continue;
    node->toc_entry->toc_value = toc_word_of(node);
    if (node->toc_entry->parent == 0) continue;
    pack_stream_node* parent = find(node->toc_entry->parent);
    // A pack that names itself as parent would otherwise wait for its own selection and never be
    // taken.
    if (parent == nullptr || parent == node) continue;
    node->required = parent;
    parent->dependants.push_back(node);
  }
}

void pack_stream_registry::advance(float dt) {
  if (!built) return;
  for (pack_stream_group* group : groups) group->update(dt);
}
