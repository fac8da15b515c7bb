/*
 * Implements the byte stack of a script thread, whose storage is one pool block that is exchanged
 * for a larger one when it runs out of room. Pushes and raises first look at the room, then check
 * the request against the largest capacity, and only then grow step by step. Requests that cannot
 * be met raise a fault on the owning thread and return false without moving the top. Growing
 * changes the block's address, so an address into the stack must not be kept across a call that
 * may grow it.
 */
#include "script/vm/interpreter/script_stack.h"

#include "core/math/vector3d.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/instances/vm_pools.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

// Returns 0 at the largest capacity and for a stack without a block, whose capacity is 0.
int32_t next_capacity(int32_t capacity) {
  switch (capacity) {
    case script_stack_small: return script_stack_default;
    case script_stack_default: return script_stack_large;
    case script_stack_large: return script_stack_largest;
    default: return 0;
  }
}

// True when depth + bytes stays within the largest stack; otherwise faults.
bool fits_largest(script_stack* stack, uint64_t bytes, const char* what) {
  // Kept in 64 bits so that a huge request cannot wrap: 100 + 0xFFFFFFFF would be 99 in 32 bits
  // and seem to fit.
  uint64_t depth = script_stack_depth(stack);
  if (depth + bytes <= static_cast<uint64_t>(script_stack_largest)) return true;
  vm_fault(stack->owner, "%s of %llu bytes on a stack holding %u bytes would pass %d bytes", what,
           static_cast<unsigned long long>(bytes), script_stack_depth(stack), script_stack_largest);
  return false;
}

// Grows until `bytes` more fit above the top (the caller checked that they
// fit in the largest stack). False, with a fault, when a step cannot be had.
bool grow_to_fit(script_stack* stack, uint32_t bytes, const char* what) {
  // One rung per turn. A 128-byte stack holding 100 bytes that needs 500 more passes through 284
  // and 512, where only 412 are free, and stops at 1024.
  while (script_stack_room(stack) < bytes) {
    if (!script_stack_grow(stack)) {
      vm_fault(stack->owner, "%s of %u bytes: the stack cannot grow past %d bytes", what, bytes, stack->capacity);
      return false;
    }
  }
  return true;
}

// Moves the top up over new bytes. Unless zeroed is set, they keep whatever the block held there.
bool raise_top(script_stack* stack, uint32_t bytes, bool zeroed, const char* what) {
  if (script_stack_room(stack) < bytes) {
    // The limit is checked first, so a request that can never fit leaves the stack at its present
    // capacity.
    if (!fits_largest(stack, bytes, what) || !grow_to_fit(stack, bytes, what)) return false;
  }
  if (zeroed && bytes != 0) std::memset(stack->top, 0, bytes);
  stack->top += bytes;
  return true;
}

// The amount is compared with the depth before anything is subtracted, so the top cannot pass
// below the base.
bool lower_top(script_stack* stack, uint64_t bytes, const char* what) {
  if (bytes > script_stack_depth(stack)) {
    vm_fault(stack->owner, "%s of %llu bytes on a stack holding %u bytes", what,
             static_cast<unsigned long long>(bytes), script_stack_depth(stack));
    return false;
  }
  stack->top -= bytes;
  return true;
}

}  // namespace

bool script_stack_init(script_stack* stack, vm_thread* owner, int32_t capacity) {
  // Cleared before the first way out, so a stack whose init failed can still be released.
  stack->top = stack->block = stack->base = nullptr;
  stack->capacity = 0;
  stack->owner = owner;
  if (capacity == 0) capacity = script_stack_default;
  entity_pool* pool = vm_stack_buffer_pool(capacity);
  if (pool == nullptr) {
    vm_fault(owner, "a stack of %d bytes was asked for", capacity);
    return false;
  }
  auto* block = static_cast<uint8_t*>(pool->take());
  if (block == nullptr) {
    vm_fault(owner, "no block for a stack of %d bytes", capacity);
    return false;
  }
  stack->top = stack->block = stack->base = block;
  stack->capacity = capacity;
  return true;
}

void script_stack_release(script_stack* stack) {
  if (stack->block != nullptr) {
    // The pool is found from the capacity, so block and capacity must always change together, as
    // they do in grow.
    if (entity_pool* pool = vm_stack_buffer_pool(stack->capacity)) pool->give_back(stack->block);
  }
  // With the block null, a second release gives nothing back.
  stack->top = stack->block = stack->base = nullptr;
  stack->capacity = 0;
}

bool script_stack_grow(script_stack* stack) {
  int32_t capacity = next_capacity(stack->capacity);
  if (capacity == 0 || stack->block == nullptr) return false;
  // The new block is taken while the old one is still held, so a failure leaves the stack as it
  // was.
  auto* block = static_cast<uint8_t*>(vm_stack_buffer_pool(capacity)->take());
  if (block == nullptr) return false;
  // Measured before base changes, because the top is rebuilt from it on the new block.
  uint32_t depth = script_stack_depth(stack);
  // The whole old block, not only the used part: a waiting native keeps its
  // state above the top.
  std::memcpy(block, stack->block, static_cast<size_t>(stack->capacity));
  // Only after the copy: once given back, the old block may be handed to another thread.
  vm_stack_buffer_pool(stack->capacity)->give_back(stack->block);
  stack->block = stack->base = block;
  stack->capacity = capacity;
  stack->top = block + depth;
  return true;
}

// Only makes room; the top stays where it is. A caller can reserve first and then rely on the
// block not moving while it fills that many bytes.
bool script_stack_reserve(script_stack* stack, uint32_t bytes) {
  if (script_stack_room(stack) >= bytes) return true;
  return fits_largest(stack, bytes, "a reserve") && grow_to_fit(stack, bytes, "a reserve");
}

// Checks the depth and faults when it is too small, but takes nothing off.
bool script_stack_holds(script_stack* stack, uint32_t bytes) {
  if (script_stack_depth(stack) >= bytes) return true;
  vm_fault(stack->owner, "%u bytes taken from a stack holding %u bytes", bytes, script_stack_depth(stack));
  return false;
}

bool script_stack_push(script_stack* stack, const void* source, uint32_t bytes) {
  if (bytes == 0) return true;
  if (script_stack_room(stack) >= bytes) {
    // The source may be part of this same stack and overlap the target, which memmove allows and
    // memcpy does not.
    std::memmove(stack->top, source, bytes);
    stack->top += bytes;
    return true;
  }
  if (!fits_largest(stack, bytes, "a push")) return false;
  // Growing frees the old block. Each step copies the whole old block, so a
  // source inside it is found again at the same offset from the new base.
  auto* from = static_cast<const uint8_t*>(source);
  // Compared with the full capacity and not with the top, because bytes above the top are copied
  // by grow as well. A source 40 bytes above the old base is read 40 bytes above the new one.
  bool inside = stack->block != nullptr && from >= stack->base && from < stack->base + stack->capacity;
  uint32_t offset = inside ? static_cast<uint32_t>(from - stack->base) : 0;
  // From here on a source inside the old block is stale and must be rebuilt from the offset.
  if (!grow_to_fit(stack, bytes, "a push")) return false;
  if (inside) from = stack->base + offset;
  std::memmove(stack->top, from, bytes);
  stack->top += bytes;
  return true;
}

// Leaves the top alone and returns 0 as the popped word, so only the fault tells this from a real
// 0.
uint32_t script_stack_pop_underflow(script_stack* stack) {
  vm_fault(stack->owner, "a pop from a stack holding %u bytes", script_stack_depth(stack));
  return 0;
}

bool script_stack_drop(script_stack* stack, int32_t bytes) {
  // A negative drop raises the top: -8 adds 8 bytes, not zeroed. Negating in 64 bits keeps
  // INT32_MIN from overflowing; it becomes 2147483648 and is refused as too large.
  if (bytes < 0) return raise_top(stack, static_cast<uint32_t>(-static_cast<int64_t>(bytes)), false, "a drop");
  return lower_top(stack, static_cast<uint32_t>(bytes), "a drop");
}

// The mirror of drop: a positive count raises the top and a negative one lowers it.
bool script_stack_adjust(script_stack* stack, int32_t bytes) {
  if (bytes >= 0) return raise_top(stack, static_cast<uint32_t>(bytes), false, "an adjust");
  return lower_top(stack, static_cast<uint64_t>(-static_cast<int64_t>(bytes)), "an adjust");
}

bool script_stack_adjust_zeroed(script_stack* stack, int32_t bytes) {
  // A negative count would lower the top and leave nothing to zero, so it is a fault here and not
  // a drop.
  if (bytes < 0) {
    vm_fault(stack->owner, "a zeroed reserve of %d bytes", bytes);
    return false;
  }
  return raise_top(stack, static_cast<uint32_t>(bytes), true, "a zeroed reserve");
}

// A null thread just gives false: there is no owner to raise a fault on.
bool script_thread_push_word(vm_thread* thread, uint32_t word) {
  return thread != nullptr && script_stack_push_word(&thread->stack, word);
}

// Reads exactly 4 bytes from value, whatever type they hold.
bool script_thread_push_value(vm_thread* thread, const void* value) {
  return thread != nullptr && script_stack_push(&thread->stack, value, 4);
}

// Pushed as one piece, so either the whole vector lands on the stack or none of it.
bool script_thread_push_vector3d(vm_thread* thread, const vector3d* value) {
  return thread != nullptr && script_stack_push(&thread->stack, value, sizeof(vector3d));
}
