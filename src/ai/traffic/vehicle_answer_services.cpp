#include "ai/traffic/vehicle_answer_services.h"

#include "core/math/matrix4x4.h"
#include "entity/model/entity_base.h"

namespace {

float default_length(entity_base*) { return 5.0f; }
float no_offset(entity_base*) { return 0.0f; }
// Without the vehicle code, only the transform moves.
void move_entity(entity_base* v, const matrix4x4& t) { v->set_abs_po(t); }

constexpr vehicle_answer_services no_vehicles = [] {
  vehicle_answer_services s = answering_nothing<vehicle_answer_services>();
  s.length = default_length;
  s.centre_offset = no_offset;
  s.set_po = move_entity;
  return s;
}();

}  // namespace

constinit service_table<vehicle_answer_services> vehicle_answers{no_vehicles};
