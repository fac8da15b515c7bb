/*
 * Keeps one profile's sign-in state in a heap record and hands out the shared service instance.
 * Data moves in two steps: set_user stores a user and a flag, and refresh turns them into the two
 * bit sets that the sign-in queries read. A query made between the two still answers from the old
 * sets.
 */
#include "core/services/profile.h"

#include <stdexcept>
#include <string>

#include "common/call_log.h"

namespace soap {
namespace {

profile* the_profile = nullptr;

bool bit_of(uint32_t set, uint32_t user) {
  // The same answer, and the same error, as a range-checked bitset<8> test.
  if (user >= profile::user_count) throw std::out_of_range("invalid bitset<N> position");
  // The check above also keeps the shift below 32, past which it would be undefined.
  return (set >> user) & 1u;
}

}  // namespace

int32_t profile::current_controller = 0;

profile* profile::get() {
  if (the_profile == nullptr) the_profile = new profile_pc;
  return the_profile;
}

profile_pc::profile_pc() : record_(new profile_record) {}

// The record has one owner: subject's deleted copy operations keep two profiles from sharing it.
profile_pc::~profile_pc() { delete record_; }

void profile_pc::set_user(uint32_t user, bool second_flag) {
  platform::call_log_record("engine", "soap::profile::set_user", std::to_string(user) + (second_flag ? " 1" : " 0"));
  record_->user = user;
  record_->second_flag = second_flag;
}

void profile_pc::update() { platform::call_log_record("engine", "soap::profile::update"); }

void profile_pc::refresh() {
  if (record_->user == 0) return;
  // The bit is always user 0's, whatever number was set: set_user(5, true) makes both sets 1.
  record_->signed_in = 1u;
  record_->second_set = record_->second_flag ? 1u : 0u;
}

bool profile_pc::any_signed_in() { return (record_->signed_in & 0xFFu) != 0; }

bool profile_pc::is_signed_in(uint32_t user) { return bit_of(record_->signed_in, user); }

bool profile_pc::has_second_flag(uint32_t user) { return bit_of(record_->second_set, user); }

void profile_pc::set_active() { record_->active = true; }

void profile_pc::clear_active() { record_->active = false; }

bool profile_pc::is_active() { return record_->active; }

// Writes the static word, not the record, so the value is seen through every profile.
void profile_pc::set_current_controller(int32_t index) { current_controller = index; }

int32_t profile_pc::get_primary_user() { return (record_->signed_in & 1u) ? 0 : -1; }

uint32_t profile_pc::get_signed_in_set() { return record_->signed_in; }

uint32_t profile_pc::get_second_set() { return record_->second_set; }

uint32_t profile_pc::get_user() { return record_->user; }

bool profile_pc::get_second_flag() { return record_->second_flag; }

}  // namespace soap
