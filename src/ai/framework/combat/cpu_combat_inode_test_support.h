#pragma once
// A combat brain that records every call the combat states make of it, in
// order, with its arguments, for the tests of the combat states. It stands
// in module kind 3 like the real brain (add it to a core with add_inode);
// its dodge and block answers are set by the test. Calls may come from
// several fighters' jobs at once: the record is kept under its own lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ai/framework/combat/cpu_combat_inode.h"

namespace ai_test {

class fake_cpu_combat_inode : public cpu_combat_inode {
 public:
  struct call {
    std::string name;
    actor* attacker = nullptr;
    const combo_move_data* move = nullptr;
    std::vector<float> values;  // the call's numbers in argument order
  };

  void begin_attack() override { record("begin_attack"); }
  void finish_attack(bool completed) override { record("finish_attack", nullptr, nullptr, {completed ? 1.0f : 0.0f}); }
  void set_recovery_time(float time, float variance, bool flag) override {
    record("set_recovery_time", nullptr, nullptr, {time, variance, flag ? 1.0f : 0.0f});
    cpu_combat_inode::set_recovery_time(time, variance, flag);
  }
  void set_chain_size(int32_t size) override {
    record("set_chain_size", nullptr, nullptr, {static_cast<float>(size)});
    cpu_combat_inode::set_chain_size(size);
  }
  void set_strength_test_progress(float value) override {
    record("set_strength_test_progress", nullptr, nullptr, {value});
    cpu_combat_inode::set_strength_test_progress(value);
  }
  void set_strength_test_result(float value) override {
    record("set_strength_test_result", nullptr, nullptr, {value});
    cpu_combat_inode::set_strength_test_result(value);
  }
  void on_incoming_attack(actor* attacker, const combo_move_data* move, int32_t count) override {
    record("on_incoming_attack", attacker, move, {static_cast<float>(count)});
  }
  void on_attack_released(actor* attacker, int32_t value) override {
    record("on_attack_released", attacker, nullptr, {static_cast<float>(value)});
  }
  bool try_dodge(actor* attacker, int32_t chain, const combo_move_data* move, int32_t a, int32_t b,
                 int32_t c) override {
    record("try_dodge", attacker, move, {f(chain), f(a), f(b), f(c)});
    return dodges;
  }
  bool try_block(actor* attacker, int32_t chain, const combo_move_data* move, int32_t ground_reaction, int32_t a,
                 int32_t b, int32_t c) override {
    record("try_block", attacker, move, {f(chain), f(ground_reaction), f(a), f(b), f(c)});
    return blocks;
  }
  void on_hit_received(actor* attacker, const combo_move_data* move, int32_t a, int32_t b, int32_t c,
                       int32_t damage_result) override {
    record("on_hit_received", attacker, move, {f(a), f(b), f(c), f(damage_result)});
  }
  void adjust_strength_test(const combo_move_data* move, const std::vector<entity_handle>& targets,
                            float settings[strength_test_setting_count]) override {
    record("adjust_strength_test", nullptr, move, {f(static_cast<int32_t>(targets.size()))});
    if (adjust_setting >= 0 && adjust_setting < static_cast<int32_t>(strength_test_setting_count))
      settings[adjust_setting] = adjusted_value;
  }

  // The names of the calls so far, in order.
  std::vector<std::string> names() const {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<std::string> out;
    for (const call& c : calls) out.push_back(c.name);
    return out;
  }
  // How many calls of that name were made.
  size_t count(const std::string& name) const {
    std::lock_guard<std::mutex> hold(lock);
    size_t n = 0;
    for (const call& c : calls) n += c.name == name ? 1 : 0;
    return n;
  }
  // The last call of that name, or null.
  const call* last(const std::string& name) const {
    std::lock_guard<std::mutex> hold(lock);
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }

  std::vector<call> calls;
  bool dodges = false;
  bool blocks = false;
  // adjust_strength_test writes adjusted_value into this setting (-1: none).
  int32_t adjust_setting = -1;
  float adjusted_value = 0.0f;

 private:
  mutable std::mutex lock;
  static float f(int32_t v) { return static_cast<float>(v); }
  void record(const char* name, actor* attacker = nullptr, const combo_move_data* move = nullptr,
              std::vector<float> values = {}) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(call{name, attacker, move, std::move(values)});
  }
};

}  // namespace ai_test
