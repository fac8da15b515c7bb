// The streaming pack registry: every pack that world streaming may load (the
// regions' packs and the other packs it adds), grouped by the streaming
// partition whose slots may hold them. An assignment pass hands each group's
// slots to its best candidates of the pass, in ascending priority, taking a
// pack only once the pack it requires has been taken.
//
// TODO(resources): the region table builds the registry (a group per
// streaming partition, a node per region pack) and district streaming runs
// a pass in every step, once both exist.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/packs/pack_format.h"

class pack_stream_registry;
struct pack_stream_group;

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

  bool selected() const { return (flags & flag_selected) != 0; }
};

struct pack_stream_pair {
  pack_stream_node* node;
  float priority;
};

struct pack_stream_group {
  pack_stream_group(pack_stream_registry* owner, const partition_descriptor* descriptor);

  // Takes the pairs (sorted by ascending priority) for this group's slots.
  void assign(const std::vector<pack_stream_pair>& pairs);
  uint32_t slot_limit() const { return descriptor != nullptr ? descriptor->slot_count : 0; }

  const partition_descriptor* descriptor;
  pack_stream_registry* registry;
  std::vector<pack_stream_node*> selection;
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
  // A group for a streaming partition, appended in creation order.
  pack_stream_group* add_group(const partition_descriptor* descriptor);
  // A node for the named pack; it belongs to the first group of the
  // descriptor, or to none (and is then never selected). Nodes stay sorted
  // by name hash.
  pack_stream_node* add_node(const char* name, const uint32_t key[2], const partition_descriptor* descriptor);
  // The node of a name hash, or null.
  pack_stream_node* find(uint32_t name_hash) const;
  // One assignment pass: when built, the collect callback fills the pairs,
  // they are sorted by priority and every group assigns in creation order.
  void run_pass();

  uint8_t built = 0;
  std::vector<pack_stream_node*> nodes;
  std::vector<pack_stream_group*> groups;
  collect_callback collect = nullptr;

 private:
  std::vector<pack_stream_pair> pairs_;
};
