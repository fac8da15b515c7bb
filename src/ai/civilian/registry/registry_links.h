#pragma once
// The links of the two registries (the civilians and their aggressors): an
// intrusive doubly linked list {head, tail, count} over nodes {next, prev,
// list}. The caller holds the list's lock.

template <class List, class Node>
void registry_append(List& l, Node* n) {
  if (n->list != nullptr) return;
  n->prev = l.tail;
  n->next = nullptr;
  if (l.tail != nullptr)
    l.tail->next = n;
  else
    l.head = n;
  l.tail = n;
  n->list = &l;
  ++l.count;
}

// Removes a node linked into that list; any other node is left as it is.
template <class List, class Node>
void registry_remove(List& l, Node* n) {
  if (n->list != &l) return;
  if (n->prev != nullptr)
    n->prev->next = n->next;
  else
    l.head = n->next;
  if (n->next != nullptr)
    n->next->prev = n->prev;
  else
    l.tail = n->prev;
  --l.count;
  n->next = nullptr;
  n->prev = nullptr;
  n->list = nullptr;
}
