#pragma once
// The value stack of a script thread. The interpreter evaluates on it and
// keeps the running function's locals on it; arguments of script and native
// functions are passed on it, and native functions push their results onto
// it. The bytes live in a block of one of the four stack-block pools (128,
// 284, 512 or 1024 bytes); the stack grows toward higher addresses, and a
// stack that runs out of room moves up the ladder 128 -> 284 -> 512 -> 1024
// into a block of the next pool, keeping its bytes and depth. 1024 bytes is
// the largest stack: whatever would pass it faults the owning thread
// (vm_fault.h) and changes nothing, and so does any pop, drop or lowering
// that would take more than the stack holds.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct vm_thread;
struct vector3d;

struct script_stack {
  uint8_t* top;       // first free byte; the top value lies just below it
  uint8_t* block;     // the pooled block that holds the bytes
  uint8_t* base;      // first byte of the stack (the block's first byte)
  int32_t capacity;   // 128, 284, 512 or 1024; 0 without a block
  vm_thread* owner;   // the thread the stack belongs to
};
static_assert(sizeof(script_stack) == 20);
static_assert(offsetof(script_stack, top) == 0);
static_assert(offsetof(script_stack, block) == 4);
static_assert(offsetof(script_stack, base) == 8);
static_assert(offsetof(script_stack, capacity) == 12);
static_assert(offsetof(script_stack, owner) == 16);

// The capacities of the growth ladder.
inline constexpr int32_t script_stack_small = 128;
inline constexpr int32_t script_stack_default = 284;
inline constexpr int32_t script_stack_large = 512;
inline constexpr int32_t script_stack_largest = 1024;

// Clears the record, stores the owner and takes a block of the capacity (0
// means 284). Only 0, 128, 284, 512 and 1024 are accepted; another capacity,
// or a pool that has run out, leaves the stack without a block (capacity 0,
// so every push faults) and answers false.
bool script_stack_init(script_stack* stack, vm_thread* owner, int32_t capacity);
// Returns the block to the pool of the stack's current capacity; a stack
// without a block releases nothing. The stack is left without a block.
void script_stack_release(script_stack* stack);

inline uint32_t script_stack_depth(const script_stack* stack) {
  return static_cast<uint32_t>(stack->top - stack->base);
}
inline uint32_t script_stack_room(const script_stack* stack) {
  return static_cast<uint32_t>(stack->capacity) - script_stack_depth(stack);
}

// One step up the ladder: the whole old block is copied into a block of the
// next capacity and the old block goes back to its pool. False (and nothing
// changes) at 1024 bytes, off the ladder, or when the next pool is exhausted.
bool script_stack_grow(script_stack* stack);
// Makes room for `bytes` more bytes above the top, growing as many steps as
// it takes (a native calls it before it keeps state above the top). False,
// with a fault, when they cannot fit in 1024 bytes; the stack keeps its
// block then.
bool script_stack_reserve(script_stack* stack, uint32_t bytes);
// True when the stack holds at least `bytes` bytes; otherwise faults. The
// calls and thread starts test their argument bytes with it.
bool script_stack_holds(script_stack* stack, uint32_t bytes);

// Copies a value of any size onto the stack. The source may lie inside the
// stack's own block (a duplicate of a value on it) even when the push makes
// the stack grow. False, with a fault and nothing written, when the value
// cannot fit in 1024 bytes.
bool script_stack_push(script_stack* stack, const void* source, uint32_t bytes);

inline bool script_stack_push_word(script_stack* stack, uint32_t word) {
  if (script_stack_room(stack) >= 4) {
    std::memcpy(stack->top, &word, 4);
    stack->top += 4;
    return true;
  }
  return script_stack_push(stack, &word, 4);
}

inline bool script_stack_push_num(script_stack* stack, float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  return script_stack_push_word(stack, word);
}

// The pop of an empty stack: faults and answers 0.
uint32_t script_stack_pop_underflow(script_stack* stack);

// Lowers the top by one slot and answers the slot that was on top; 0, with
// a fault and the top unchanged, when the stack holds less than a slot.
inline uint32_t script_stack_pop_word(script_stack* stack) {
  if (script_stack_depth(stack) >= 4) {
    stack->top -= 4;
    uint32_t word;
    std::memcpy(&word, stack->top, 4);
    return word;
  }
  return script_stack_pop_underflow(stack);
}

inline float script_stack_pop_num(script_stack* stack) {
  uint32_t word = script_stack_pop_word(stack);
  float value;
  std::memcpy(&value, &word, 4);
  return value;
}

// Lowers the top by `bytes`; a negative count raises it instead, growing
// first when needed. False, with a fault and the top unchanged, when it
// would pass the base or 1024 bytes.
bool script_stack_drop(script_stack* stack, int32_t bytes);
// Raises the top by `bytes` (growing first when needed) or lowers it by a
// negative count; the bytes uncovered are not cleared. False, with a fault
// and the top unchanged, when it would pass 1024 bytes or the base.
bool script_stack_adjust(script_stack* stack, int32_t bytes);
// As script_stack_adjust for a count of 0 or more, and the bytes uncovered
// are set to 0 (the compiler's zeroed locals). A negative count faults.
bool script_stack_adjust_zeroed(script_stack* stack, int32_t bytes);

// The forms that game code uses to pass arguments to a thread it starts:
// false, pushing nothing, without a thread or when the value does not fit.
bool script_thread_push_word(vm_thread* thread, uint32_t word);
// Pushes the 4-byte value (a num, uint or str word) that `value` points to.
bool script_thread_push_value(vm_thread* thread, const void* value);
bool script_thread_push_vector3d(vm_thread* thread, const vector3d* value);
