#include "core/app/glass_house.h"

#include "common/call_log.h"

glass_house* g_glass_house = nullptr;

glass_house::glass_house() : level(-1), extra(0) {
  platform::call_log_record("engine", "glass_house::glass_house");
  walls.reserve(34);
}

glass_house::~glass_house() { platform::call_log_record("engine", "glass_house::~glass_house"); }
