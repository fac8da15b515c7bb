#pragma once
// The process-wide record manager: three singly linked lists of small
// records that the effect interfaces and the world renderer add and that a
// district's unload or an effect listener's removal takes out again. A node
// of the second list holds 32 bytes of record data, one of the third list
// 64 bytes; each is followed by the link to the next node. Nodes come from
// the default heap.

#include <cstddef>
#include <cstdint>

struct record_node_32 {
  uint8_t data[32];
  record_node_32* next;  // 32
};
static_assert(sizeof(record_node_32) == 36 || sizeof(void*) != 4);
static_assert(offsetof(record_node_32, next) == 32);

struct record_node_64 {
  uint8_t data[64];
  record_node_64* next;  // 64
};
static_assert(sizeof(record_node_64) == 68 || sizeof(void*) != 4);
static_assert(offsetof(record_node_64, next) == 64);

template <class Node>
struct record_list {
  uint32_t count;
  Node* first;
  Node* last;
};
static_assert(sizeof(record_list<record_node_32>) == 12 || sizeof(void*) != 4);

struct record_manager {
  record_list<record_node_32> first;
  record_list<record_node_32> second;
  record_list<record_node_64> third;

  // All three lists empty: (0, null, null).
  record_manager() : first{0, nullptr, nullptr}, second{0, nullptr, nullptr}, third{0, nullptr, nullptr} {}
};
static_assert(sizeof(record_manager) == 36 || sizeof(void*) != 4);

// The one the game uses, made empty at start-up.
record_manager& the_record_manager();

// A new node holding a copy of the 32 bytes at `data`, appended at the end
// of the list; null (the list unchanged) when the heap has no room.
record_node_32* record_list_append(record_list<record_node_32>& list, const void* data);
record_node_32* record_manager_add_second(record_manager& manager, const void* data);

// Unlinks the node from the manager's second or third list and frees it.
// False (nothing changed) for an empty list or a node that is not in it.
bool record_manager_remove_second(record_manager& manager, record_node_32* node);
bool record_manager_remove_third(record_manager& manager, record_node_64* node);
bool record_manager_remove_second(record_node_32* node);
bool record_manager_remove_third(record_node_64* node);

// Frees every node of every list (shut-down, tests).
void record_manager_clear(record_manager& manager);
