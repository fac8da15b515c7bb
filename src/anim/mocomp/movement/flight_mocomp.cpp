#include "anim/mocomp/movement/flight_mocomp.h"

namespace {
constexpr flight_mocomp_services defaults = [] {
  flight_mocomp_services s = answering_nothing<flight_mocomp_services>();
  return s;
}();
}  // namespace

constinit service_table<flight_mocomp_services> flight_mocomp_steps{defaults};

void flight_mocomp::initialize(als::animation_logic_system* system, uint32_t layer_id) {
  simple_orientation::initialize(system, layer_id);
  flight_layer = nullptr;
  flight_mocomp_steps().bound(*this);
}

void flight_mocomp::update(float dt) {
  simple_orientation::update(dt);
  flight_mocomp_steps().step(*this, dt);
}
