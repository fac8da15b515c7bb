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
  // The hero's wall-plant test reads the table's entry of the level, so only
  // a level the table has (or -1) is taken; any other leaves it unchanged.
  const int32_t wanted = script_number_to_int(level);
  if (g_glass_house != nullptr && wanted >= -1 && wanted < static_cast<int32_t>(glass_house::reserved_walls))
    g_glass_house->level = wanted;
}
