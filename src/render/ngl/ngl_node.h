#pragma once
// The render node: the root of everything a scene's lists draw. Nodes live
// in the frame arena (render_list_alloc) and are never destroyed one by one;
// the arena is reset when the next frame opens, so no destructor runs.

#include <cstdint>

// What get_sort_key answers: list 1 is the transparent list, any other the
// opaque list; the key is read as u32 or f32 by the list's sort.
struct nglSortInfo {
  uint32_t list;
  uint32_t key;
};

class nglRenderNode {
 public:
  virtual ~nglRenderNode() = default;
  virtual void nop() {}
  // Draws the node. May draw the nodes after it too and move the list
  // cursor past them (ngl_send.h).
  virtual void render() {}
  // Writes a one-line label; answers its length.
  virtual int describe(char* buffer, int size);
  // Nodes put into a list by their maker leave it empty.
  virtual void get_sort_key(nglSortInfo* out) { (void)out; }

  nglRenderNode* next = nullptr;
  uint32_t key = 0;  // u32 or the bits of an f32
};
static_assert(sizeof(nglRenderNode) == 12, "vtable, next, key");

// A scene's node list: pushed at the head, counted.
struct ngl_node_list {
  nglRenderNode* head;
  uint32_t count;
};

inline void ngl_node_list_push(ngl_node_list& list, nglRenderNode* node) {
  node->next = list.head;
  list.head = node;
  ++list.count;
}

inline float ngl_key_float(uint32_t key) {
  float f;
  __builtin_memcpy(&f, &key, 4);
  return f;
}
inline uint32_t ngl_float_key(float f) {
  uint32_t k;
  __builtin_memcpy(&k, &f, 4);
  return k;
}
