/*
 * Maps entity addresses to meshes with chained hashing over fixed arrays, so no operation
 * allocates. One slot index addresses a mesh, its used bit and its chain node together, and
 * insert, find and remove all start from the bucket the address hashes to.
 */
#include "render/entity_draw/pass_mesh_table.h"

#include <cstdlib>
#include <cstring>

namespace {

// Chain link: next is a slot index, and a negative value ends the chain.
struct node {
  const entity_base* key;
  int32_t next;
};

struct table {
  nglMesh* values[pass_mesh_capacity];
  uint32_t used_bits[pass_mesh_capacity / 32];
  node nodes[pass_mesh_capacity];
  int32_t buckets[pass_mesh_buckets];
  uint32_t count;
};

table make_table() {
  table t{};
  // Slot 0 is valid, so an empty bucket has to be -1 and not the zero left by initialisation.
  for (int32_t& b : t.buckets) b = -1;
  return t;
}
table pass_meshes = make_table();

// The identity on the address; the bucket is |hash| mod 47.
uint32_t bucket_of(const entity_base* key) {
  // The signed remainder can be negative, hence the abs: address 0xFFFFFFFB is -5 and lands in
  // bucket 5.
  int32_t hash = static_cast<int32_t>(reinterpret_cast<uintptr_t>(key));
  return static_cast<uint32_t>(std::abs(hash % static_cast<int32_t>(pass_mesh_buckets)));
}

// Slot 37 is bit 5 of word 1.
bool used(uint32_t slot) { return (pass_meshes.used_bits[slot / 32] >> (slot % 32)) & 1; }

}  // namespace

int32_t pass_mesh_find(const entity_base* key) {
  for (int32_t n = pass_meshes.buckets[bucket_of(key)]; n >= 0; n = pass_meshes.nodes[n].next)
    if (pass_meshes.nodes[n].key == key) return n;
  return -1;
}

int32_t pass_mesh_insert(const entity_base* key, nglMesh* mesh) {
  int32_t present = pass_mesh_find(key);
  if (present >= 0) return present;
  for (uint32_t slot = 0; slot < pass_mesh_capacity; ++slot) {
    if (used(slot)) continue;
    pass_meshes.used_bits[slot / 32] |= 1u << (slot % 32);
    pass_meshes.values[slot] = mesh;
    uint32_t b = bucket_of(key);
    // The new node becomes the head of its chain and points at the former head.
    pass_meshes.nodes[slot] = {key, pass_meshes.buckets[b]};
    pass_meshes.buckets[b] = static_cast<int32_t>(slot);
    ++pass_meshes.count;
    return static_cast<int32_t>(slot);
  }
  return -1;
}

nglMesh* pass_mesh_of(const entity_base* key) {
  int32_t slot = pass_mesh_find(key);
  return slot >= 0 ? pass_meshes.values[slot] : nullptr;
}

void pass_mesh_remove(const entity_base* key) {
  uint32_t b = bucket_of(key);
  // link addresses the index that leads to the node, so unlinking a chain's head and a later node
  // is the same write.
  for (int32_t* link = &pass_meshes.buckets[b]; *link >= 0; link = &pass_meshes.nodes[*link].next) {
    int32_t n = *link;
    if (pass_meshes.nodes[n].key != key) continue;
    *link = pass_meshes.nodes[n].next;
    pass_meshes.used_bits[n / 32] &= ~(1u << (n % 32));
    pass_meshes.values[n] = nullptr;
    --pass_meshes.count;
    return;
  }
}

uint32_t pass_mesh_count() { return pass_meshes.count; }

void pass_mesh_clear() { pass_meshes = make_table(); }
