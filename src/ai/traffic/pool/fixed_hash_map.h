#pragma once
// A hash map of fixed capacity held inside its object: the value slots, a
// free set (bit set = free), the nodes {key, next}, the bucket heads and the
// count, so an insert never allocates. Keys are 32-bit (an entity's address
// or a type key); the hash starts as the identity, which puts a key in
// bucket |key| mod the bucket count.

#include <cstdint>

inline uint32_t fixed_hash_identity(uint32_t key) { return key; }

template <class V, uint32_t N, uint32_t B>
struct fixed_hash_map {
  static_assert(N > 0 && B > 0);
  struct node {
    uint32_t key;
    int32_t next;  // the next node of the bucket's chain, -1 at its end
  };

  V values[N];
  uint32_t free_bits[(N + 31) / 32];
  node nodes[N];
  int32_t buckets[B];
  uint32_t count;
  uint32_t (*hash)(uint32_t);

  fixed_hash_map() : hash(fixed_hash_identity) { clear(); }

  void clear() {
    count = 0;
    for (uint32_t& w : free_bits) w = 0xffffffffu;
    if (N % 32 != 0) free_bits[N / 32] = (1u << (N % 32)) - 1u;
    for (int32_t& b : buckets) b = -1;
  }

  // |key| taken as a signed word, as the table was always read.
  uint32_t bucket_of(uint32_t key) const {
    const int32_t h = static_cast<int32_t>(hash(key));
    const uint32_t magnitude = h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h);
    return magnitude % B;
  }

  V* find(uint32_t key) {
    for (int32_t n = buckets[bucket_of(key)]; n >= 0; n = nodes[n].next)
      if (nodes[n].key == key) return &values[n];
    return nullptr;
  }
  const V* find(uint32_t key) const { return const_cast<fixed_hash_map*>(this)->find(key); }

  // Null when the key is present already or the map is full; else the new
  // value slot, linked at the end of its bucket's chain.
  V* insert(uint32_t key, const V& value) {
    if (find(key) != nullptr) return nullptr;
    int32_t slot = -1;
    for (uint32_t w = 0; w < (N + 31) / 32; ++w) {
      if (free_bits[w] != 0) {
        slot = static_cast<int32_t>(w * 32 + static_cast<uint32_t>(__builtin_ctz(free_bits[w])));
        break;
      }
    }
    if (slot < 0) return nullptr;
    free_bits[slot / 32] &= ~(1u << (slot % 32));
    nodes[slot] = {key, -1};
    values[slot] = value;
    int32_t* link = &buckets[bucket_of(key)];
    while (*link >= 0) link = &nodes[*link].next;
    *link = slot;
    ++count;
    return &values[slot];
  }

  bool erase(uint32_t key) {
    for (int32_t* link = &buckets[bucket_of(key)]; *link >= 0; link = &nodes[*link].next) {
      const int32_t n = *link;
      if (nodes[n].key != key) continue;
      *link = nodes[n].next;
      free_bits[n / 32] |= 1u << (n % 32);
      --count;
      return true;
    }
    return false;
  }
};
