/*
 * Puts each default-constructed time interface on a process-wide list of raw pointers, which it
 * does not own, and takes it off again on destruction.
 */
#include "interfaces/time/time_interface.h"

#include <algorithm>

namespace {
std::vector<time_interface*>* g_time_interfaces = nullptr;
}

std::vector<time_interface*>* time_interface_list() { return g_time_interfaces; }

time_interface::time_interface()
    : dilation(1.0f),
      base_scale(1.0f),
      effect_scale(1.0f),
      effect_target(1.0f),
      hold_timer(0),
      delay_timer(0),
      ramp_in_timer(0),
      ramp_in_time(0),
      ramp_out_time(0),
      ramp_out_timer(0),
      time_mode(2),
      effect_phase(0),
      ignore_last_world_factor(0),
      pad_61{} {
  join_global_list();
}

time_interface::~time_interface() { leave_global_list(); }

void time_interface::join_global_list() {
  if (g_time_interfaces == nullptr) g_time_interfaces = new std::vector<time_interface*>();
  g_time_interfaces->push_back(this);
}

void time_interface::leave_global_list() {
  if (g_time_interfaces == nullptr) return;
  auto it = std::find(g_time_interfaces->begin(), g_time_interfaces->end(), this);
  // A miss is normal here: leave_global_list may already have been called by hand when the
  // destructor calls it again, and that second call erases nothing.
  if (it != g_time_interfaces->end()) g_time_interfaces->erase(it);
  if (g_time_interfaces->empty()) {
    delete g_time_interfaces;
    g_time_interfaces = nullptr;
  }
}
