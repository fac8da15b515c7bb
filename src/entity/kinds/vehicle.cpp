#include "entity/kinds/vehicle.h"

#include <atomic>
#include <cstring>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

#include "entity/actor/actor_services.h"
#include "resources/mash/mash_info.h"


namespace {

std::atomic<uint32_t> g_models_applied{0};

}  // namespace

uint32_t vehicle_models_applied() { return g_models_applied.load(std::memory_order_relaxed); }

void vehicle::hide_driver() {
  static const uint32_t driver = compute_string_hash("driver");
  const int16_t i = find_member_index(driver);
  if (i < 0 || static_cast<uint32_t>(i) >= member_count()) return;
  if (entity_base* member = get_member_entity(i)) member->set_visible(false, false);
}

namespace {

template <class T>
void read_vector(mash_vector<T>& v, mash_info& info, void* owner, uint32_t section) {
  v.unmash_count(info, owner, section);
  v.unmash(info, owner, section);
}

}  // namespace

vehicle::~vehicle() {
  entity_interfaces().vehicle_teardown(this);
  release_vectors();
}

void vehicle::unmash(mash_info& info, void* owner, uint32_t section) {
  conglomerate::unmash(info, owner, section);
  read_vector(wheels, info, this, section);
  read_vector(rest_poses, info, this, section);
  read_vector(wheel_points, info, this, section);
  // The sound block reads nothing.
  read_vector(parts, info, this, section);
  read_vector(partners, info, this, section);
  read_vector(health, info, this, section);
  // The four embedded objects read nothing.
}

void vehicle::post_unmash() {
  conglomerate::post_unmash();
  // The sound block restores itself in the vehicle code's set-up.
  std::memset(small_objects, 0, sizeof(small_objects));
  // The objects the vehicle code makes for a vehicle (its physics record,
  // body and wheel controller, its brain) are the set-up's to make. Only the
  // first instance of a template lies on the image; every later one is a
  // copy of that instance's live bytes, whose words name the first's
  // objects, and a copy that took them over would free them a second time.
  body_record = nullptr;
  rigid_body = nullptr;
  wheel_controller = nullptr;
  driver_record = nullptr;
  entity_interfaces().vehicle_setup(this, 1);
}

void vehicle::release_vectors() {
  // In the reverse order of the fields; storage is freed only where it lies
  // outside the image.
  health.release();
  partners.release();
  parts.release();
  // The sound block is released in place by the vehicle code's teardown.
  wheel_points.release();
  rest_poses.release();
  wheels.release();
}

void vehicle::release_members() {
  entity_interfaces().vehicle_teardown(this);
  release_vectors();
  conglomerate::release_members();
}

void vehicle::set_mass(float m) {
  mass = m;
  // The body's mass and inertia and each wheel's springs scale with it.
  entity_interfaces().vehicle_mass_changed(this);
}

namespace {

// The part's visual sphere, grown by `factor`, holds the point.
bool part_holds(entity_base* part, const vector3d& point, float factor) {
  if (part == nullptr || !part->is_entity()) return false;
  auto* e = static_cast<entity*>(part);
  vector3d centre;
  e->get_visual_centre(centre);
  const float radius = e->get_visual_radius() * factor;
  const vector3d d(point.x - centre.x, point.y - centre.y, point.z - centre.z);
  return d.x * d.x + d.y * d.y + d.z * d.z <= radius * radius;
}

}  // namespace

void vehicle::damage_parts_in_sphere(float amount, float x, float y, float z) {
  if (!(amount > 0.0f)) return;
  const vector3d point(x, y, z);
  // The health vector runs beside the parts; a shorter one covers fewer.
  const uint32_t n = parts.count < health.count ? parts.count : health.count;
  for (uint32_t i = 0; i < n; ++i) {
    entity_base* part = parts.data[i];
    if (!part_holds(part, point, 1.0f)) continue;
    health.data[i] -= amount;
    // TODO(interfaces): the part is refreshed after its health changed; what
    // the refresh changes of the part is not known.
  }
}

void vehicle::destroy_parts_in_sphere(float x, float y, float z, float factor) {
  const vector3d point(x, y, z);
  const uint32_t n = parts.count < health.count ? parts.count : health.count;
  for (uint32_t i = 0; i < n; ++i) {
    entity_base* part = parts.data[i];
    if (!part_holds(part, point, factor)) continue;
    health.data[i] = 0.0f;
    // TODO(interfaces): refreshed as above (what the refresh changes is not known).
  }
}

bool vehicle::can_be_taken(bool force, uint32_t seat) {
  // TODO(traffic): false while any occupant record of the vehicle is busy;
  // where the driver record keeps its busy lists is not known.
  if (force) return true;
  if (body_record == nullptr || rigid_body == nullptr || model == nullptr) return false;
  // TODO(traffic): the driver record's lock byte, state word, disabled bit
  // and ready byte come next, then a "cop" model, then the occupant
  // interface's answer for the seat; which words of the driver record hold
  // those four is not known, so a vehicle with a body and a model is not
  // taken unless forced.
  (void)seat;
  return false;
}

void vehicle::apply_model(const char* name) { apply_model(compute_string_hash(name != nullptr ? name : "")); }

void vehicle::apply_model(uint32_t name_hash) {
  void* record = nullptr;
  // Nothing happens while there is no vehicle model table.
  if (!entity_interfaces().vehicle_find_model(name_hash, &record)) return;
  model = record;
  // A name the table does not hold leaves the vehicle without a model, and
  // what follows reads the model.
  if (model == nullptr) return;
  g_models_applied.fetch_add(1, std::memory_order_relaxed);
  // TODO(traffic): which words of the model record hold its shown-member
  // names, its variant word, the index of its handling record, the name of
  // the member whose collision geometry the vehicle takes, its value and its
  // pass mesh is not known, nor which words of a handling record hold its
  // part-name pairs, mass and second value. Until then no member is shown
  // for the model, the simple-variant words stay, no part pair or handling
  // member is added, the vehicle keeps its own collision geometry (so its
  // box size, base mass and base inertia stay as loaded), its mass, handling
  // value and model value stay, and the vehicle enters no pass-mesh table.
  // Its wheel members are the physics description's, taken at set-up.
  mark_colgeom_dirty(nullptr);
  tuning[0] = 0.02f;
  tuning[1] = 5.0f;
  tuning[2] = 10.0f;
  // The engine sound stops and the body is built again (when the vehicle
  // rides on one) from these values, its brain given the new body.
  entity_interfaces().vehicle_model_applied(this);
}
