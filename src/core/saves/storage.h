// The save-game storage service: one save buffer (the file image: payload
// length word + payload), a number of save slots, and requests to list the
// slots, load one into the buffer and write the buffer to one. Observers
// hear when a request ends in failure.
#pragma once

#include <cstdint>
#include <vector>

#include "core/saves/save_slot_info.h"
#include "core/services/subject.h"

namespace soap {

class storage : public subject {
 public:
  // The operations run_operation carries out.
  static constexpr uint32_t operation_enumerate = 2;
  static constexpr uint32_t operation_load = 3;
  static constexpr uint32_t operation_write = 4;

  // The service, created as the Windows implementation on first use and
  // kept for the whole run.
  static storage* get();

  storage();
  ~storage() override;

  // Makes the service usable: `slot_count` slots, room for `max_payload`
  // payload bytes. The second number is not read.
  virtual void init(uint32_t slot_count, uint32_t unused, uint32_t max_payload) = 0;
  // Dispatches a pending asynchronous request (the Windows service never
  // has one: its requests complete inside the call).
  virtual void update() = 0;
  virtual uint32_t get_pending_request() = 0;
  virtual uint32_t get_request_failed() = 0;
  virtual bool is_ready() = 0;
  // query_N and operation_N (named by their place among the operations)
  // are device hooks that only a console's storage gives meaning; the
  // Windows service answers fixed values and does nothing.
  virtual uint32_t query_9() = 0;
  virtual bool query_10(uint32_t a, int32_t b) = 0;
  virtual bool query_11() = 0;
  // Slots and their records are user 0's; other users have none.
  virtual uint32_t get_slot_count(uint32_t user) = 0;
  virtual save_slot_info* get_slot_info(uint32_t user, uint32_t slot) = 0;
  virtual bool is_slot_used(uint32_t user, uint32_t slot) = 0;
  virtual bool set_slot_display_name(uint32_t user, uint32_t slot, const char16_t* name) = 0;
  // Sets flag a and clears flag b.
  virtual void set_flag_a(bool value) = 0;
  virtual void set_flag_b(bool value) = 0;
  virtual void operation_18() = 0;
  virtual bool query_19() = 0;
  virtual bool query_20() = 0;
  virtual void operation_21() = 0;
  // Carries out one operation inside the call, then finish_operation.
  // False only when a write failed (the previous save is kept).
  virtual bool run_operation(uint32_t operation) = 0;
  // The four request operations that update dispatches pending requests
  // 1-4 to, and one more.
  virtual void request_operation_1() = 0;
  virtual void request_operation_2() = 0;
  virtual void request_operation_3() = 0;
  virtual void request_operation_4() = 0;
  virtual void operation_27() = 0;

  // Each stores the user (and the slot) and runs its operation; false
  // before init.
  bool request_enumerate(uint32_t user);
  bool request_load(uint32_t user, uint32_t slot);
  bool request_save(uint32_t user, uint32_t slot);

  // Replaces the buffer with a zeroed image holding `length` payload bytes.
  // False before init, and, reported, when the payload does not fit.
  bool set_save_data(const void* data, uint32_t length);
  // The payload after the length word (null before init).
  uint8_t* get_payload();
  uint32_t get_payload_length() const { return payload_length_; }

  // Ends an operation: a pending request 1 that finds the service not ready
  // is marked failed and the observers are told; the pending request clears.
  void finish_operation();

  bool is_enabled() const { return enabled_; }
  bool get_flag_a() const { return flag_a_; }
  bool get_flag_b() const { return flag_b_; }
  uint32_t get_user() const { return user_; }
  uint32_t get_slot() const { return slot_; }
  uint32_t get_capacity() const { return capacity_; }
  const uint8_t* get_buffer() const { return buffer_; }

 protected:
  bool enabled_ = false;
  uint32_t pending_request_ = 0;
  uint32_t request_failed_ = 0;
  bool flag_a_ = false;
  bool flag_b_ = false;
  uint32_t user_ = 3;
  uint32_t slot_ = 0;
  uint8_t* buffer_ = nullptr;
  uint32_t payload_length_ = 0;
  uint32_t capacity_ = 0;
  // The records a console's storage would keep; the Windows service keeps
  // its own list.
  save_slot_info slot_infos_[4];
};

// The Windows service: every request completes inside the call, on the slot
// files of the user-visible folder.
class storage_pc : public storage {
 public:
  storage_pc();
  ~storage_pc() override;

  void init(uint32_t slot_count, uint32_t unused, uint32_t max_payload) override;
  void update() override;
  uint32_t get_pending_request() override { return pending_request_; }
  uint32_t get_request_failed() override { return request_failed_; }
  bool is_ready() override { return true; }
  uint32_t query_9() override { return 0; }
  bool query_10(uint32_t a, int32_t b) override { return true; }
  bool query_11() override { return false; }
  uint32_t get_slot_count(uint32_t user) override;
  save_slot_info* get_slot_info(uint32_t user, uint32_t slot) override;
  bool is_slot_used(uint32_t user, uint32_t slot) override;
  bool set_slot_display_name(uint32_t user, uint32_t slot, const char16_t* name) override;
  void set_flag_a(bool value) override;
  void set_flag_b(bool value) override;
  void operation_18() override {}
  bool query_19() override { return false; }
  bool query_20() override { return false; }
  void operation_21() override {}
  bool run_operation(uint32_t operation) override;
  void request_operation_1() override {}
  void request_operation_2() override {}
  void request_operation_3() override {}
  void request_operation_4() override {}
  void operation_27() override {}

 private:
  void enumerate();
  void load();
  // No payload: the length word and the payload length both 0, as a load
  // that found the file damaged leaves them.
  void forget_payload();
  bool write();

  std::vector<save_slot_info>* slot_info_list_;
};

}  // namespace soap
