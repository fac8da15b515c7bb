#pragma once
// A list of instance matrices as the world render pass keeps them: each
// matrix copied into a node of its own from the default heap, appended at
// the tail.

#include <cstdint>

#include "core/math/matrix4x4.h"

struct matrix_list_node {
  matrix4x4 matrix;
  matrix_list_node* next;
  uint32_t pad[3];
};
static_assert(sizeof(matrix_list_node) == 80);

struct matrix_list {
  uint32_t count;
  matrix_list_node* head;
  matrix_list_node* tail;
};

// The new node holding a copy of m, last in the list; null (the list as it
// was) when no node could be had.
matrix_list_node* matrix_list_append(matrix_list& list, const matrix4x4& m);
// Frees every node; the list is empty after.
void matrix_list_clear(matrix_list& list);
