/*
 * Keeps matrices in a singly linked list whose tail pointer lets an append skip the walk; nodes
 * come from heap_alloc and go back through heap_free.
 */
#include "render/world_data/matrix_list.h"

#include <cstring>

#include "core/memory/heap.h"

matrix_list_node* matrix_list_append(matrix_list& list, const matrix4x4& m) {
  auto* node = static_cast<matrix_list_node*>(heap_alloc(sizeof(matrix_list_node)));
  if (node == nullptr) return nullptr;
  std::memcpy(&node->matrix, &m, sizeof m);
  node->next = nullptr;
  if (list.tail != nullptr)
    list.tail->next = node;
  else
    list.head = node;
  list.tail = node;
  ++list.count;
  return node;
}

void matrix_list_clear(matrix_list& list) {
  for (matrix_list_node* n = list.head; n != nullptr;) {
    // Read before the free, since the link lies inside the node.
    matrix_list_node* next = n->next;
    heap_free(n);
    n = next;
  }
  list = matrix_list{};
}
