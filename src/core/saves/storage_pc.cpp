/*
 * Carries out the storage operations on slot files, all inside the call. One buffer holds the file
 * image, a 4-byte length word and then the payload, and serves both loading and writing. Listing
 * refreshes the slot records and then loads the slot that the last request stored, so it also
 * replaces the current payload. Init must come first, since it allocates the buffer and enables
 * the requests.
 */
#include "core/saves/storage.h"

#include <cstring>
#include <string>

#include "common/call_log.h"

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/saves/calendar_time.h"
#include "core/saves/save_file.h"
#include "win32/windows.h"

namespace soap {

storage_pc::storage_pc() : slot_info_list_(new std::vector<save_slot_info>) {}

storage_pc::~storage_pc() { delete slot_info_list_; }

void storage_pc::init(uint32_t slot_count, uint32_t unused, uint32_t max_payload) {
  // The length word adds 4 bytes, so the largest payload is 4294967291; one more would wrap the
  // capacity to 0. A refused init leaves the earlier state untouched.
  if (max_payload > UINT32_MAX - 4) {
    debug_printf("Save storage: a payload of %u bytes cannot be held\n", max_payload);
    return;
  }
  slot_info_list_->resize(slot_count);
  capacity_ = max_payload + 4;
  // A second init replaces the buffer rather than leaking the first.
  if (buffer_ != nullptr) heap_free(buffer_);
  buffer_ = static_cast<uint8_t*>(heap_alloc(capacity_));
  std::memset(buffer_, 0, capacity_);
  payload_length_ = 0;
  enabled_ = true;
  platform::call_log_record("engine", "soap::storage::init",
                            std::to_string(slot_count) + " " + std::to_string(unused) + " " +
                                std::to_string(max_payload));
}

void storage_pc::update() {
  platform::call_log_record("engine", "soap::storage::update");
  switch (pending_request_) {
    case 1: request_operation_1(); break;
    case 2: request_operation_2(); break;
    case 3: request_operation_3(); break;
    case 4: request_operation_4(); break;
    default: break;
  }
}

uint32_t storage_pc::get_slot_count(uint32_t user) {
  return user == 0 ? static_cast<uint32_t>(slot_info_list_->size()) : 0;
}

// The pointer goes into the vector, so an init that resizes the list can invalidate it.
save_slot_info* storage_pc::get_slot_info(uint32_t user, uint32_t slot) {
  if (user != 0 || slot >= slot_info_list_->size()) return nullptr;
  return &(*slot_info_list_)[slot];
}

bool storage_pc::is_slot_used(uint32_t user, uint32_t slot) {
  save_slot_info* info = get_slot_info(user, slot);
  // Corrupt and unwritable slots count as used too, because just the empty state is excluded.
  return info != nullptr && info->state != save_slot_empty;
}

bool storage_pc::set_slot_display_name(uint32_t user, uint32_t slot, const char16_t* name) {
  save_slot_info* info = get_slot_info(user, slot);
  if (info == nullptr) return false;
  info->display_name.assign(name);
  return true;
}

void storage_pc::set_flag_a(bool value) {
  flag_a_ = value;
  flag_b_ = false;
}

void storage_pc::set_flag_b(bool value) { flag_b_ = value; }

bool storage_pc::run_operation(uint32_t operation) {
  bool written = true;
  switch (operation) {
    case operation_enumerate:
      enumerate();
      // The listing has just reported the stored slot's file if it is
      // damaged: read again, it would only say so a second time and load
      // nothing all the same.
      if (const save_slot_info* info = get_slot_info(0, slot_); info != nullptr && info->state == save_slot_corrupt)
        forget_payload();
      else
        load();
      break;
    case operation_load: load(); break;
    case operation_write: written = write(); break;
    default: break;
  }
  // Runs after every operation, even an unknown one, so a pending request never outlives the call.
  finish_operation();
  return written;
}

void storage_pc::enumerate() {
  for (uint32_t slot = 0; slot < slot_info_list_->size(); ++slot) {
    save_slot_info& info = (*slot_info_list_)[slot];
    char path[save_path_capacity];
    if (!save_file_path(slot, path, sizeof path) || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
      // Only the state changes; the names and the time stamp of the vanished file stay in the
      // record.
      info.state = save_slot_empty;
      continue;
    }
    info.name.assign("S");
    // Set before the file is opened, so a file that exists but cannot be opened still counts as
    // used.
    info.state = save_slot_used;
    // Share mode 0 asks for exclusive access while the file is looked at.
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // The slot stays listed; its time stamp is the one known before.
      const DWORD error = GetLastError();
      debug_printf("Save file %s cannot be opened (error %u)\n", save_file_path_shown(path).c_str(),
                   static_cast<unsigned>(error));
      continue;
    }
    FILETIME written, local;
    SYSTEMTIME calendar;
    // The write time is in UTC and is turned into local time before it is split into calendar
    // fields. If a step fails, the old stamp stays.
    if (GetFileTime(file, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local) &&
        FileTimeToSystemTime(&local, &calendar)) {
      info.time_stamp = calendar_from_system_time(calendar);
    }
    if (save_file_check(file, path, capacity_) == save_read_result::corrupt) info.state = save_slot_corrupt;
    CloseHandle(file);
  }
}

void storage_pc::forget_payload() {
  payload_length_ = 0;
  // Clearing the length word is enough to make the image empty; the payload bytes behind it stay.
  if (buffer_ != nullptr && capacity_ >= 4) std::memset(buffer_, 0, 4);
}

void storage_pc::load() {
  // Reset first, so a load that ends early or finds no file reports no payload.
  payload_length_ = 0;
  char path[save_path_capacity];
  if (!save_file_path(slot_, path, sizeof path)) return;
  save_read_result result = save_file_read(path, buffer_, capacity_, &payload_length_);
  // A slot whose file turns out damaged is listed as such from now on.
  save_slot_info* info = get_slot_info(0, slot_);
  // An unwritable slot keeps its state here, even if its file is damaged.
  if (result == save_read_result::corrupt && info != nullptr && info->state != save_slot_unwritable)
    info->state = save_slot_corrupt;
}

bool storage_pc::write() {
  char path[save_path_capacity];
  if (!save_file_path(slot_, path, sizeof path)) {
    // Slots count from 0 but files from 1, so slot 2 is reported as 3, matching "Save 3".
    debug_printf("Save slot %u not written: no save folder\n", slot_ + 1);
    return false;
  }
  // The file's length word is always the payload it carries, even when a
  // failed load has left other bytes in the buffer since set_save_data.
  std::memcpy(buffer_, &payload_length_, 4);
  return save_file_write(path, buffer_, payload_length_ + 4);
}

}  // namespace soap
