/*
 * Holds the part of the storage service that does not depend on the platform. Requests record the
 * user and slot, then call the virtual run_operation, which ends in finish_operation. Data to be
 * saved must be placed in the buffer first.
 */
#include "core/saves/storage.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"

namespace soap {
namespace {

storage* the_storage = nullptr;

}  // namespace

storage* storage::get() {
  if (the_storage == nullptr) the_storage = new storage_pc;
  return the_storage;
}

storage::storage() = default;

storage::~storage() {
  if (buffer_ != nullptr) heap_free(buffer_);
  buffer_ = nullptr;
}

bool storage::request_enumerate(uint32_t user) {
  if (!enabled_) return false;
  // The slot stays that of the last load or save request.
  user_ = user;
  return run_operation(operation_enumerate);
}

bool storage::request_load(uint32_t user, uint32_t slot) {
  if (!enabled_) return false;
  user_ = user;
  slot_ = slot;
  return run_operation(operation_load);
}

bool storage::request_save(uint32_t user, uint32_t slot) {
  if (!enabled_) return false;
  user_ = user;
  slot_ = slot;
  return run_operation(operation_write);
}

bool storage::set_save_data(const void* data, uint32_t length) {
  if (!enabled_) return false;
  // Compared this way round so a huge length cannot wrap past the check.
  if (capacity_ < 4 || length > capacity_ - 4) {
    debug_printf("Save data too large for buffer!\n");
    return false;
  }
  std::memset(buffer_, 0, capacity_);
  std::memcpy(buffer_, &length, 4);
  if (length > 0) std::memcpy(buffer_ + 4, data, length);
  payload_length_ = length;
  return true;
}

uint8_t* storage::get_payload() { return buffer_ != nullptr ? buffer_ + 4 : nullptr; }

void storage::finish_operation() {
  if (pending_request_ == 1 && !is_ready()) {
    // The failure is marked before observers are told, so they can read it.
    request_failed_ = 1;
    notify();
  }
  pending_request_ = 0;
}

}  // namespace soap
