#pragma once
// The render node: the root of everything a scene's lists draw. Nodes live
// in the frame arena (render_list_alloc) and are never destroyed one by one;
// the arena is reset when the next frame opens, so no destructor runs.

#include <cstdint>

// A function a scene or a callback node runs with its data word.
typedef void (*ngl_render_callback)(void* data);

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
  // Writes a one-line label; answers its length (the base writes nothing).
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

// A node that runs a function with its data when the send reaches it; made
// by nglListAddCallback in the frame arena and placed by the pair its maker
// gave.
class nglRenderCallbackNode : public nglRenderNode {
 public:
  nglRenderCallbackNode(ngl_render_callback function, void* data, const nglSortInfo& sort)
      : function(function), data(data), sort(sort) {}
  void render() override;
  int describe(char* buffer, int size) override;  // "CustomNode\t"
  void get_sort_key(nglSortInfo* out) override { *out = sort; }

  uint32_t one = 1;
  ngl_render_callback function;
  void* data;
  nglSortInfo sort;
};
static_assert(sizeof(nglRenderCallbackNode) == 32, "header, word 1, function, data, sort pair");

// The generic add: the node's get_sort_key gives (list, key); the key is
// kept in the node; list 1 puts the node at the head of the current scene's
// transparent list, any other list at the head of its opaque list. With no
// current scene nothing is added (reported once per frame).
void nglListAddNode(nglRenderNode* node);
