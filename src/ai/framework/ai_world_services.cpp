#include "ai/framework/ai_world_services.h"

namespace {

constexpr ai_world_services defaults = [] {
  ai_world_services s = answering_nothing<ai_world_services>();
  s.line_clear = [](const vector3d&, const vector3d&) { return true; };
  return s;
}();

}  // namespace

constinit service_table<ai_world_services> ai_world{defaults};
