/*
 * Keeps the record manager's singly linked lists: appending copies the data into a heap node at
 * the tail, and removal walks from the head to find the node before the one that goes. Each list
 * owns its nodes, so removing or clearing frees them and leaves callers' pointers to them
 * dangling.
 */
#include "world/support/record_lists.h"

#include <cstring>
#include <new>

#include "core/memory/heap.h"

namespace {

// The lists differ only in their node size: one walk serves both.
template <class Node>
bool list_remove(record_list<Node>& list, Node* node) {
  if (list.count == 0 || list.first == nullptr || node == nullptr) return false;
  Node* previous = nullptr;
  Node* at = list.first;
  while (at != nullptr && at != node) {
    previous = at;
    at = at->next;
  }
  // The node's own link is read only after the walk has found it, so a pointer from elsewhere is
  // compared but never followed.
  if (at == nullptr) return false;
  if (previous == nullptr)
    list.first = node->next;
  else
    previous->next = node->next;
  // For the only record previous is null, so first and last both end up null.
  if (list.last == node) list.last = previous;
  heap_free(node);
  --list.count;
  return true;
}

template <class Node>
void list_clear(record_list<Node>& list) {
  for (Node* at = list.first; at != nullptr;) {
    // The link is read before the free, as the node is gone afterwards.
    Node* next = at->next;
    heap_free(at);
    at = next;
  }
  list = record_list<Node>{0, nullptr, nullptr};
}

}  // namespace

record_manager& the_record_manager() {
  static record_manager manager;
  return manager;
}

record_node_32* record_list_append(record_list<record_node_32>& list, const void* data) {
  void* block = heap_alloc(sizeof(record_node_32));
  if (block == nullptr) return nullptr;
  auto* node = new (block) record_node_32;
  // Null data gives a zeroed record, not a failure.
  if (data != nullptr)
    std::memcpy(node->data, data, sizeof(node->data));
  else
    std::memset(node->data, 0, sizeof(node->data));
  node->next = nullptr;
  if (list.first == nullptr) {
    list.first = list.last = node;
  } else {
    list.last->next = node;
    list.last = node;
  }
  ++list.count;
  return node;
}

record_node_32* record_manager_add_second(record_manager& manager, const void* data) {
  return record_list_append(manager.second, data);
}

bool record_manager_remove_second(record_manager& manager, record_node_32* node) {
  return list_remove(manager.second, node);
}
bool record_manager_remove_third(record_manager& manager, record_node_64* node) {
  return list_remove(manager.third, node);
}
bool record_manager_remove_second(record_node_32* node) { return list_remove(the_record_manager().second, node); }
bool record_manager_remove_third(record_node_64* node) { return list_remove(the_record_manager().third, node); }

void record_manager_clear(record_manager& manager) {
  list_clear(manager.first);
  list_clear(manager.second);
  list_clear(manager.third);
}
