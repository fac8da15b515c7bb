// The player profile service: who is signed in. On Windows there is one
// local user; the profile keeps the sign-in bits and answers queries, and the
// hooks a console would fill do nothing.
#pragma once

#include <cstdint>

#include "core/services/subject.h"

namespace soap {

class profile : public subject {
 public:
  // Users the profile keeps bits for.
  static constexpr uint32_t user_count = 8;

  // The service, created as the Windows profile on first use and kept for
  // the whole run.
  static profile* get();

  // The operations named query_N (by their place among the profile's
  // operations) are hooks that only a console's profile gives meaning; the
  // Windows profile answers each with a fixed value.
  virtual void set_user(uint32_t user, bool second_flag) = 0;
  virtual void update() = 0;
  virtual uint32_t query_6() = 0;
  virtual uint32_t query_7() = 0;
  // With a user other than 0 set: user 0 becomes the only signed-in user,
  // and has the second flag when set_user gave it.
  virtual void refresh() = 0;
  virtual bool query_9() = 0;
  virtual bool any_signed_in() = 0;
  // Bit `user` of the two sets; a user of 8 or more throws
  // std::out_of_range("invalid bitset<N> position").
  virtual bool is_signed_in(uint32_t user) = 0;
  virtual bool has_second_flag(uint32_t user) = 0;
  virtual void set_active() = 0;
  virtual void clear_active() = 0;
  virtual bool is_active() = 0;
  // Stores the player's input device index in the word kept for all users.
  virtual void set_current_controller(int32_t index) = 0;
  virtual bool query_17() = 0;
  // 0 when user 0 is signed in, else -1.
  virtual int32_t get_primary_user() = 0;
  virtual uint32_t get_signed_in_set() = 0;
  virtual uint32_t get_second_set() = 0;
  virtual uint32_t get_user_count() = 0;
  virtual uint32_t get_user() = 0;
  virtual bool get_second_flag() = 0;
  virtual bool query_24() = 0;

  // The process-wide current-controller word (the front end copies the
  // player's last active input device here when the title is confirmed).
  static int32_t current_controller;
};

struct profile_record {
  uint32_t user = 0;
  bool second_flag = false;
  uint32_t signed_in = 0;   // bit i: user i is signed in
  uint32_t second_set = 0;  // bit i: user i has the second flag
  bool active = false;
};

class profile_pc final : public profile {
 public:
  profile_pc();
  ~profile_pc() override;

  void set_user(uint32_t user, bool second_flag) override;
  void update() override;
  uint32_t query_6() override { return 0; }
  uint32_t query_7() override { return 0; }
  void refresh() override;
  bool query_9() override { return false; }
  bool any_signed_in() override;
  bool is_signed_in(uint32_t user) override;
  bool has_second_flag(uint32_t user) override;
  void set_active() override;
  void clear_active() override;
  bool is_active() override;
  void set_current_controller(int32_t index) override;
  bool query_17() override { return true; }
  int32_t get_primary_user() override;
  uint32_t get_signed_in_set() override;
  uint32_t get_second_set() override;
  uint32_t get_user_count() override { return user_count; }
  uint32_t get_user() override;
  bool get_second_flag() override;
  bool query_24() override { return false; }

 private:
  profile_record* record_;
};

}  // namespace soap
