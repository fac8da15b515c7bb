#pragma once
// The keyed skip list behind every named registry: the renderer's shader,
// geometry-shader and resource registries and the effects runtime's
// dictionary. One list type; each registry says how its key is read from an
// object through a key policy (a struct with `static uint32_t of(const void*)`),
// so one set of walks serves them all.
//
// A node is an array of words: word 0 points to the object, word 1 + L is the
// successor at level L. The header node has no object and room for every
// level. Levels are ordered by increasing key, compared unsigned. A new
// node's level is drawn two random bits at a time (a level is reached with
// probability 1/4 per step, at most 15), and the list grows by at most one
// level per insertion.

#include <cstddef>
#include <cstdint>

struct skip_list {
  static constexpr int32_t max_level = 15;

  uint32_t random_bits;  // drawn with rand() when the list is constructed
  uint32_t pairs_left;   // 2-bit groups left in random_bits (a rand value holds 7)
  void** header;         // null until the first insertion
  int32_t top_level;     // highest level in use; 0 when empty

  // A fresh empty list: random_bits from rand(), seven pairs.
  void construct();

  // The level of a new node (0-15), consuming random bits.
  int32_t random_level();

  // The object whose key (word 3 of the object) equals the key holder's
  // second word, or null: the form the resource dictionaries look up with
  // (a key holder is a name record {text, hash}).
  void* find(const void* key_holder) const;

  template <class KeyOf>
  void* find_key(uint32_t key) const;
  // Inserts the object unless one with its key is there: null when inserted,
  // else the object already registered under the key (the first one wins).
  template <class KeyOf>
  void* insert(void* object);
  // Removes the entry with the object's key when it holds this very object.
  template <class KeyOf>
  bool remove(void* object);
  // Removes every entry, then frees the header.
  template <class KeyOf>
  void clear();

  // The last node of each level in use whose key is below `key`.
  template <class KeyOf>
  void predecessors(uint32_t key, void** before[max_level + 1]) const;

  // Node storage (8-byte aligned; a node of level L is 4 × L + 8 bytes).
  static void** allocate_node(int32_t level, void* object);
  static void free_node(void** node);
};
static_assert(sizeof(skip_list) == 16, "skip_list is four words");

// The renderer's name for the same draw: the level of a new node from the
// list's random source (random_bits, pairs_left). One generator serves both.
inline int32_t skiplist_random_level(skip_list& list) { return list.random_level(); }
static_assert(offsetof(skip_list, header) == 8, "header at 8");

// The key of the resource dictionaries: the object's fourth word.
struct skip_list_word3_key {
  static uint32_t of(const void* object) { return static_cast<const uint32_t*>(object)[3]; }
};

namespace skip_list_detail {
inline void** next_at(void** node, int32_t level) { return static_cast<void**>(node[1 + level]); }
}  // namespace skip_list_detail

template <class KeyOf>
void* skip_list::find_key(uint32_t key) const {
  using skip_list_detail::next_at;
  if (header == nullptr) return nullptr;
  void** node = header;
  for (int32_t level = top_level; level >= 0; --level) {
    for (void** next = next_at(node, level); next != nullptr; next = next_at(node, level)) {
      uint32_t next_key = KeyOf::of(next[0]);
      if (next_key == key) return next[0];
      if (next_key > key) break;
      node = next;
    }
  }
  return nullptr;
}

template <class KeyOf>
void skip_list::predecessors(uint32_t key, void** before[max_level + 1]) const {
  using skip_list_detail::next_at;
  void** node = header;
  for (int32_t level = top_level; level >= 0; --level) {
    for (void** next = next_at(node, level); next != nullptr && KeyOf::of(next[0]) < key; next = next_at(node, level))
      node = next;
    before[level] = node;
  }
}

template <class KeyOf>
void* skip_list::insert(void* object) {
  using skip_list_detail::next_at;
  if (header == nullptr) {
    header = allocate_node(max_level, nullptr);
    if (header == nullptr) return nullptr;
    top_level = 0;
  }
  const uint32_t key = KeyOf::of(object);
  void** before[max_level + 1];
  predecessors<KeyOf>(key, before);
  void** same = next_at(before[0], 0);
  if (same != nullptr && KeyOf::of(same[0]) == key) return same[0];

  int32_t level = random_level();
  if (level > top_level) {
    level = top_level + 1;
    top_level = level;
    before[level] = header;
  }
  void** fresh = allocate_node(level, object);
  if (fresh == nullptr) return nullptr;
  for (int32_t l = 0; l <= level; ++l) {
    fresh[1 + l] = before[l][1 + l];
    before[l][1 + l] = fresh;
  }
  return nullptr;
}

template <class KeyOf>
bool skip_list::remove(void* object) {
  using skip_list_detail::next_at;
  if (header == nullptr) return false;
  void** before[max_level + 1] = {};
  predecessors<KeyOf>(KeyOf::of(object), before);
  void** target = next_at(before[0], 0);
  if (target == nullptr || target[0] != object) return false;
  for (int32_t level = 0; level <= top_level && before[level][1 + level] == target; ++level)
    before[level][1 + level] = target[1 + level];
  free_node(target);
  while (top_level > 0 && header[1 + top_level] == nullptr) --top_level;
  return true;
}

template <class KeyOf>
void skip_list::clear() {
  if (header == nullptr) return;
  while (void** first = skip_list_detail::next_at(header, 0)) {
    if (!remove<KeyOf>(first[0])) break;  // an object whose key changed since insertion
  }
  // Whatever a changed key left behind goes with the header.
  for (void** node = skip_list_detail::next_at(header, 0); node != nullptr;) {
    void** next = skip_list_detail::next_at(node, 0);
    free_node(node);
    node = next;
  }
  free_node(header);
  header = nullptr;
  top_level = 0;
}
