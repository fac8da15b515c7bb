#include "world/objects/city_shape/glass_house.h"

#include "common/call_log.h"
#include "script/script_number.h"

glass_house* g_glass_house = nullptr;

glass_house::glass_house() : level(-1), spare(0) {
  platform::call_log_record("engine", "glass_house::glass_house");
  walls.reserve(reserved_walls);
}

glass_house::~glass_house() { platform::call_log_record("engine", "glass_house::~glass_house"); }

void set_glass_house_level(float level) {
  if (g_glass_house != nullptr) g_glass_house->level = script_number_to_int(level);
}
