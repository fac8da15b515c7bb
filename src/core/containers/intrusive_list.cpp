/*
 * Links and unlinks nodes in constant time, keeping the neighbours, the list's ends and its count
 * in step. A node's owner pointer decides which list is mended.
 */
#include "core/containers/intrusive_list.h"

intrusive_list_node* intrusive_list_unlink(intrusive_list_node* node, bool want_previous) {
  // Both neighbours are read first, since the node's links are cleared before one of them is
  // returned.
  intrusive_list_node* previous = node->previous;
  intrusive_list_node* next = node->next;
  if (intrusive_list* owner = node->owner) {
    if (previous != nullptr)
      previous->next = next;
    else
      owner->head = next;
    if (next != nullptr)
      next->previous = previous;
    else
      owner->tail = previous;
    if (owner->count > 0) --owner->count;
  }
  node->previous = node->next = nullptr;
  node->owner = nullptr;
  return want_previous ? previous : next;
}

bool intrusive_list_remove(intrusive_list* list, intrusive_list_node* node) {
  // The owner check comes before unlinking, which would otherwise take the node out of whichever
  // list owns it.
  if (node == nullptr || list == nullptr || node->owner != list) return false;
  intrusive_list_unlink(node, false);
  return true;
}

void intrusive_list_append(intrusive_list* list, intrusive_list_node* node) {
  node->previous = list->tail;
  node->next = nullptr;
  node->owner = list;
  if (list->tail != nullptr)
    list->tail->next = node;
  else
    list->head = node;
  list->tail = node;
  ++list->count;
}
