#include "interfaces/manip/manip_obj_interface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "interfaces/manip/manip_search.h"

namespace {

const string_hash& throw_velocity_name() {
  static const string_hash name("MANIP_THROW_VELOCITY");
  return name;
}
const string_hash& damage_name() {
  static const string_hash name("MANIP_DAMAGE");
  return name;
}

// The owner stops ignoring the entity of a live handle when it is an actor.
void stop_ignoring(entity_base* owner, uint32_t handle) {
  if (owner == nullptr || !owner->is_actor()) return;
  keld_base* other = entity_from_handle(handle);
  if (other == nullptr || !other->is_actor()) return;
  static_cast<actor*>(owner)->remove_collision_ignorance(handle);
}

}  // namespace

manip_obj_interface::manip_obj_interface()
    : set_link{},
      word_24(0),
      damage(1),
      damage_kind(3),
      self_damage_kind(-1),
      holder(0),
      float_44(0),
      callbacks{},
      ignore_timer(0),
      target(0),
      target_point(0, 0, 0),
      float_84(0.5f),
      mashed_floats{},
      throw_velocity(15.0f),
      impact_speed_threshold(5.0f),
      push_scale(10.0f),
      vertical_push(10.0f),
      manip_flags(default_flags),
      homing_time(0),
      words_120{},
      contacts(nullptr),
      words_136{-3, -3},
      reaction(0),
      throwee_name(0),
      throwee_word(0),
      throwee_handle(0),
      thrower_name(0),
      thrower_word(0),
      thrower_handle(0),
      word_172(0),
      ai_link(nullptr),
      word_180(0),
      lock{},
      word_200(0),
      indicator_id(-1),
      rigid_body(nullptr),
      mass(1.0f),
      points{},
      word_264(0) {
  manip_prompt_join(this);
}

manip_obj_interface::~manip_obj_interface() {
  // TODO(interfaces): the full tear-down (physics, registries, indicator,
  // spawned entities) runs before this.
  manip_prompt_leave(this);
  disarm();
}

namespace {

// The objects whose pick-up prompt the world frame updates.
// TODO(interfaces): the global lists of manipulable objects (their state
// sets) replace this, and loaded objects join them when their owner files.
std::vector<manip_obj_interface*>& prompt_objects() {
  static std::vector<manip_obj_interface*> objects;
  return objects;
}

constexpr uint32_t manip_flag_prompt_by_distance = 1u << 10;

}  // namespace

void manip_prompt_join(manip_obj_interface* object) { prompt_objects().push_back(object); }

void manip_prompt_leave(manip_obj_interface* object) {
  auto& objects = prompt_objects();
  objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}

void manip_prompts_frame_advance(float dt) {
  // A prompt update never adds or removes objects, so the list is walked in
  // place.
  for (manip_obj_interface* object : prompt_objects()) {
    if ((object->manip_flags & manip_flag_prompt_by_distance) == 0) continue;
    manip_prompt_object view{object->owner, object->set_link[2], object->manip_flags,
                             entity_base_from_handle(object->holder), object->indicator_id};
    manip_update_prompt(&view, dt);
    object->indicator_id = view.glyph;
  }
}

bool manip_obj_interface::get_num(string_hash name, float& out, uint32_t flags) {
  if (name == throw_velocity_name()) {
    out = throw_velocity;
    return true;
  }
  if (name == damage_name()) {
    out = static_cast<float>(damage);
    return true;
  }
  return false;
}

bool manip_obj_interface::set_num(string_hash name, float value, uint32_t flags) {
  if (name == throw_velocity_name()) {
    throw_velocity = value;
    return true;
  }
  if (name == damage_name()) {
    damage = static_cast<int32_t>(value);
    return true;
  }
  return false;
}

void manip_obj_interface::disarm() {
  entity_base* o = get_owner();
  for (uint32_t* handle : {&throwee_handle, &thrower_handle}) {
    stop_ignoring(o, *handle);
    *handle = 0;
  }
  ignore_timer = 0;
  target = 0;
  callbacks[1].remove(o != nullptr ? o->handle : 0, string_hash("COLLIDE_PROP").value);
  if (contacts != nullptr) {
    for (const manip_contact& c : *contacts) stop_ignoring(o, c.handle);
    delete contacts;
    contacts = nullptr;
  }
}

// TODO(interfaces): the start, the tear-down and the set registration.
void manip_obj_interface::post_unmash() { actor_interface::post_unmash(); }
void manip_obj_interface::release_members() { actor_interface::release_members(); }
entity_base* manip_obj_interface::set_owner(entity_base* e) { return actor_interface::set_owner(e); }
