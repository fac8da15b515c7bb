#include "world/missions/cutscenes/toa_cutscene.h"

toa_cutscene* toa_cutscene::instance() {
  // A plain object with nothing to release, so it needs no shut-down step.
  static toa_cutscene runner;
  return &runner;
}
