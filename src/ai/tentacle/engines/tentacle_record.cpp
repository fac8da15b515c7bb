/*
 * The exchange is three calls of the copy, the first saving a before the second overwrites it, so
 * passing one record twice leaves its values unchanged.
 */
#include "ai/tentacle/engines/tentacle_record.h"

void tentacle_record_copy(tentacle_record& destination, const tentacle_record& source) {
  destination.word = source.word;
  for (int i = 0; i < 12; ++i) destination.values[i] = source.values[i];
  destination.flags[0] = source.flags[0];
  destination.flags[1] = source.flags[1];
}

void tentacle_record_swap(tentacle_record& a, tentacle_record& b) {
  tentacle_record temp;
  tentacle_record_copy(temp, a);
  tentacle_record_copy(a, b);
  tentacle_record_copy(b, temp);
}
