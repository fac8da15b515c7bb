#pragma once
// The natives that wait in dilated game time and set the global time
// dilation. The world clock lives in the app's world object, so the app
// installs the clock's answers here at the game's construction.

#include <span>

#include "core/base/service_table.h"
#include "script/library/script_core_natives.h"

struct natives_clock_services {
  // The rate of the game's dilated clock: the product of the clock's
  // factors, never below 0.01.
  float (*dilated_rate)();
  // The global dilation that scripts set.
  float (*global_dilation)();
  // Sets the global dilation as the game does: a value at or below 0.001
  // pauses the game for dilation, a larger one resumes such a pause.
  void (*set_global_time_dilation)(float value);
};
// Without a world there is no dilation: the rate and the dilation are 1 and
// setting changes nothing.
extern service_table<natives_clock_services> natives_clock;

std::span<const script_core_native> time_dilation_natives();
