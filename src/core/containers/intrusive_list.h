#pragma once
// A doubly linked list whose nodes know their owner: the owner keeps head,
// tail and count; each node its previous, next and owner.

#include <cstdint>

struct intrusive_list_node;

struct intrusive_list {
  intrusive_list_node* head;
  intrusive_list_node* tail;
  uint32_t count;
};

struct intrusive_list_node {
  intrusive_list_node* previous;
  intrusive_list_node* next;
  intrusive_list* owner;
};

// Takes the node out of its owner's list (nothing for a node without an
// owner), clears its three links, and answers its former previous node when
// asked for it, else its former next one.
intrusive_list_node* intrusive_list_unlink(intrusive_list_node* node, bool want_previous);

// Takes the node out of this list: false (and nothing changed) for a null
// node or a node on another list or on none.
bool intrusive_list_remove(intrusive_list* list, intrusive_list_node* node);

// Makes the node (on no list) the list's tail: its owner is the list, and
// the count grows by one.
void intrusive_list_append(intrusive_list* list, intrusive_list_node* node);
