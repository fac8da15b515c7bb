/*
 * Divides in double; a NaN duration fails the comparison and gives 1.
 */
#include "interfaces/player/countdown_fraction.h"

float countdown_elapsed_fraction(const countdown_pair& countdown) {
  if (countdown.duration > 0.0f) return static_cast<float>(1.0 - double(countdown.remaining) / countdown.duration);
  return 1.0f;
}
