// time_interface (interface type 10): lets one entity run at its own speed.
// Every live time interface stands in one process-wide list, made with the
// first to join and freed when the last one leaves.
//
// TODO(interfaces): the frame delta, the slow-down effect and its phases,
// the named values, post-load and release, and create on demand. For now
// the class has its fields with their defaults and keeps the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interfaces/entity_interface.h"

class time_interface : public entity_interface {
 public:
  using mash_base_class = entity_interface;
  static constexpr const char* mash_class_name = "time_interface";
  static constexpr uint32_t mash_class_hash = mash_name_hash("time_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<entity_interface>(hash); }
  uint32_t get_size() const override { return sizeof(time_interface); }

  // The defaults, and a place in the list.
  time_interface();
  explicit time_interface(mash_in_place_t t) : entity_interface(t) {}
  ~time_interface() override;

  uint32_t get_type_id() const override { return interface_type_time; }

  // Joins the list, making it when there is none.
  void join_global_list();
  // Leaves the list (its first entry that holds this one; the rest move up in
  // order); the last to leave frees the list. Nothing without a list.
  void leave_global_list();

  float dilation;  // "TIME_DILATION"
  float base_scale;
  float effect_scale;
  float effect_target;
  float hold_timer;
  float delay_timer;
  float ramp_in_timer;
  float ramp_in_time;
  float ramp_out_time;
  float ramp_out_timer;
  int32_t time_mode;     // "TIME_MODE": 0, 1 or 2
  int32_t effect_phase;  // 0 none, 1 hold, 2 delay, 3 ramp-in, 4 ramp-out
  uint8_t ignore_last_world_factor;
  uint8_t pad_61[3];
};
static_assert(offsetof(time_interface, dilation) == 12);
static_assert(offsetof(time_interface, time_mode) == 52);
static_assert(sizeof(time_interface) == 64);

// The process-wide list of time interfaces; null while none is registered.
std::vector<time_interface*>* time_interface_list();
