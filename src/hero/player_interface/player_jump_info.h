// The hero's jump parameter sets: two sets of five values (the second one
// chosen by the getters' `second` argument) and a flag, loaded as mashed
// objects. The charged and rorev variants keep more values behind them.
//
// TODO(hero): what each value means to the jump states, the fix-up of the
// unknown trailing words, and binding the classes to the class registry.
#pragma once

#include <cstdint>

#include "resources/classes/mash_class_glue.h"

class player_jump_info : public mash_virtual_base {
  MASH_CLASS(player_jump_info, "player_jump_info", mash_virtual_base)

 public:
  player_jump_info() : a{}, b{}, flag(0), pad_{}, reserved_(0) {}

  virtual bool get_flag() const { return flag != 0; }
  virtual bool set_flag(bool on) {
    flag = on;
    return on;
  }
  // Three getters of the first value; the first ignores its leading argument.
  virtual float get_first_value(uint32_t ignored, bool second) const { return pick(0, second); }
  virtual float get_first_value_b(bool second) const { return pick(0, second); }
  virtual float get_first_value_c(bool second) const { return pick(0, second); }
  // Three getters of the second value, likewise.
  virtual float get_second_value(uint32_t ignored, bool second) const { return pick(1, second); }
  virtual float get_second_value_b(bool second) const { return pick(1, second); }
  virtual float get_second_value_c(bool second) const { return pick(1, second); }
  virtual void set_first_value(float value, float value2) { a[0] = value; }
  virtual void set_second_value(float value, float value2) { a[1] = value; }
  // Only the rorev set has a value here.
  virtual float get_extra_value() const { return 0.0f; }
  virtual float get_third_value(bool second) const { return pick(2, second); }
  virtual float get_fourth_value(bool second) const { return pick(3, second); }
  virtual float get_fifth_value(bool second) const { return pick(4, second); }

  float pick(int i, bool second) const { return second ? b[i] : a[i]; }

  float a[5];
  float b[5];
  uint8_t flag;
  uint8_t pad_[3];
  uint32_t reserved_;
};

class player_charged_jump_info : public player_jump_info {
  MASH_CLASS(player_charged_jump_info, "player_charged_jump_info", player_jump_info)

 public:
  player_charged_jump_info() : c{}, reserved_charged_{} {}

  void set_first_value(float value, float value2) override {
    a[0] = value;
    c[0] = value2;
  }
  void set_second_value(float value, float value2) override {
    a[1] = value;
    c[1] = value2;
  }

  float c[2];
  uint32_t reserved_charged_[2];
};

class player_rorev_jump_info : public player_jump_info {
  MASH_CLASS(player_rorev_jump_info, "player_rorev_jump_info", player_jump_info)

 public:
  player_rorev_jump_info() : m{} {}

  float get_first_value_c(bool second) const override { return second ? m[2] : m[0]; }
  float get_second_value_c(bool second) const override { return second ? m[3] : m[1]; }
  void set_first_value(float value, float value2) override {
    a[0] = value;
    m[0] = value2;
  }
  void set_second_value(float value, float value2) override {
    a[1] = value;
    m[1] = value2;
  }
  float get_extra_value() const override { return m[4]; }

  float m[5];
};
