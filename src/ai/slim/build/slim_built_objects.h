// Where the builder's objects live. Everything a build makes (commands,
// senses, states, rules, option variables, arrays, machines) comes from one
// allocator and is recorded here with its element count and how to destroy
// it: the machines and what they reach stay for the rest of the process,
// and a test that builds machines can free them all again. The allocator is
// the engine heap unless a test installs another (a counting heap) to see
// that a build gives back every temporary it took.
#pragma once

#include <cstddef>
#include <cstdint>

struct slim_build_allocator {
  void* (*allocate)(size_t size, size_t alignment) = nullptr;  // null when out of memory
  void (*release)(void* block) = nullptr;
};

// The allocator in force; set returns the one it replaces. An allocator with
// a null member puts the engine heap back.
const slim_build_allocator& slim_build_allocator_current();
slim_build_allocator set_slim_build_allocator(const slim_build_allocator& allocator);

void* slim_build_allocate(size_t size, size_t alignment);
void slim_build_release(void* block);

// Records a block the builder made and the function that destroys what it
// holds (null: plain data): one object, or an array of `count` elements
// (the context is the array's element conversion).
using slim_destroy_built = void (*)(void* block, uint32_t count, const void* context);
void slim_record_built_object(void* block, slim_destroy_built destroy);
void slim_record_built_array(void* block, uint32_t count, slim_destroy_built destroy, const void* context);
// The element count of an array the builder made; 0 for any other block.
uint32_t slim_built_array_count(const void* block);
size_t slim_built_block_count();
// Destroys and frees every recorded block, newest first. Only for a process
// (a test) that forgets its loaded machines first.
void slim_release_built_objects();
