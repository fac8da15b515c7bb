/*
 * Sorts a control number into one of four groups with one switch.
 */
#include "hero/player/control_groups.h"

int32_t control_group_of(int32_t control) {
  switch (control) {
    case 0:
    case 16:
      return 0;
    case 1:
    case 14:
    case 18:
      return 1;
    case 17:
      return 2;
    default:
      return 3;
  }
}
