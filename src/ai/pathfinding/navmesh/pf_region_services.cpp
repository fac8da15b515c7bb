/*
 * Gives the pathfinder's region service table its defaults, which report an empty name, no regions
 * and eight zero corners.
 */
#include "ai/pathfinding/navmesh/pf_region_services.h"

namespace {

const char* no_name(const region*) { return ""; }

void no_regions_at_point(const vector3d&, std::vector<region*>* out) {
  if (out != nullptr) out->clear();
}

void no_corners(const region*, vector3d* corners8) {
  for (int i = 0; i < 8; ++i) corners8[i] = vector3d(0, 0, 0);
}

constexpr pf_region_services defaults = [] {
  pf_region_services s = answering_nothing<pf_region_services>();
  s.name = no_name;
  s.find_regions_at_point = no_regions_at_point;
  s.box_corners = no_corners;
  return s;
}();

}  // namespace

// constinit fills the table before dynamic initialisers run, so they can already use it.
constinit service_table<pf_region_services> pf_regions{defaults};
