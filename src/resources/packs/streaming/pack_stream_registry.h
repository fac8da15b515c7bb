// The streaming pack registry: every pack that world streaming may load (the
// regions' packs and the other packs it adds), grouped by the streaming
// partition whose slots may hold them. An assignment pass hands each group's
// slots to its best candidates of the pass, in ascending priority, taking a
// pack only once the pack it requires has been taken.
//
// World streaming calls the registry its stream set, a group a request list
// and a node a stream item: the group bound to a partition's streamer
// requests the nearest selected pack that no slot holds yet and unloads the
// packs that are no longer selected, one of each per update.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/packs/pack_format.h"

class pack_stream_registry;
class resource_partition;
class resource_pack_slot;
struct pack_stream_group;
struct pack_toc_entry;
struct ruvade_toc;

// Set by the resource system to hold new requests back: each update then
// frees room first, and the read in flight may be cancelled even when its
// pack is still selected (the flag is cleared when that happens).
extern uint8_t pack_stream_suppress;

struct pack_stream_node {
  static constexpr uint32_t flag_selected = 0x1;
  static constexpr float not_selected = 3.4028235e38f;  // FLT_MAX

  char name[32];  // zero-padded; a longer name keeps its first 32 bytes
  uint32_t name_hash;
  uint32_t key[2];  // kind and index: 2 and the region's index, or 3 and -1
  pack_stream_group* group;
  pack_stream_node* required;  // must be selected before this one, or null
  std::vector<pack_stream_node*> dependants;
  float priority;
  uint32_t flags;
  pack_toc_entry* toc_entry;  // null until resolved

  bool selected() const { return (flags & flag_selected) != 0; }
};

struct pack_stream_pair {
  pack_stream_node* node;
  float priority;
};

struct pack_stream_group {
  pack_stream_group(pack_stream_registry* owner, const partition_descriptor* descriptor,
                    resource_partition* partition = nullptr);

  // Takes the pairs (sorted by ascending priority) for this group's slots.
  void assign(const std::vector<pack_stream_pair>& pairs);
  uint32_t slot_limit() const { return descriptor != nullptr ? descriptor->slot_count : 0; }

  // One scheduling step on the bound partition's streamer: with a free slot
  // and the streamer idle with nothing queued, requests the first selected
  // pack that no slot holds, whose required pack is loaded and whose table
  // entry is known; frees room (evict) when there is no free slot, nothing
  // is selected, requests are suppressed or nothing could be requested.
  void update(float dt);
  // Unloads the loaded slot of the greatest priority whose pack is not
  // selected and holds none of its dependants (first in slot order on equal
  // priorities); else cancels the read in flight under the same test. True
  // when it did either.
  bool evict();
  // The node of the pack that a slot holds, or null.
  pack_stream_node* node_of_slot(const resource_pack_slot* slot) const;
  // A slot of the bound partition holds the node's pack (in any state but
  // empty); `loaded` asks for a loaded one.
  bool holds(const pack_stream_node* node, bool loaded = false) const;

  const partition_descriptor* descriptor;
  pack_stream_registry* registry;
  std::vector<pack_stream_node*> selection;
  resource_partition* partition;  // the streamer this group feeds; null: none

 private:
  bool may_go(const pack_stream_node* node) const;
};

class pack_stream_registry {
 public:
  using collect_callback = void (*)(pack_stream_registry& registry, std::vector<pack_stream_pair>& pairs);

  pack_stream_registry() = default;
  ~pack_stream_registry() { clear(); }
  pack_stream_registry(const pack_stream_registry&) = delete;
  pack_stream_registry& operator=(const pack_stream_registry&) = delete;

  // Deletes every node and group and clears `built`.
  void clear();
  // A group for a streaming partition, appended in creation order, bound to
  // the partition's streamer when one is given.
  pack_stream_group* add_group(const partition_descriptor* descriptor, resource_partition* partition = nullptr);
  // A node for the named pack; it belongs to the first group of the
  // descriptor, or to none (and is then never selected). Nodes stay sorted
  // by name hash.
  pack_stream_node* add_node(const char* name, const uint32_t key[2], const partition_descriptor* descriptor);
  // The node of a name hash, or null.
  pack_stream_node* find(uint32_t name_hash) const;
  // One assignment pass: when built, the collect callback fills the pairs,
  // they are sorted by priority and every group assigns in creation order.
  void run_pass();
  // Each node finds its table entry by name hash (null when absent), is
  // written into the entry's toc value, and when the entry names a parent
  // pack that has a node, that node becomes its required node and the node
  // joins the parent's dependants.
  void resolve(const ruvade_toc* toc);
  // While built, every group's update.
  void advance(float dt);

  uint8_t built = 0;
  std::vector<pack_stream_node*> nodes;
  std::vector<pack_stream_group*> groups;
  collect_callback collect = nullptr;

 private:
  std::vector<pack_stream_pair> pairs_;
};
