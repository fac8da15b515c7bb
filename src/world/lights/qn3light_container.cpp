/*
 * Finds a loaded container's light set by name and lends that set's first light to the container
 * for the length of one submission. post_unmash fills light_set and value, which submit_light
 * reads later on each pass. The light belongs to the set and not to the container, so submit_light
 * saves its frame and value, overwrites them, submits and restores them. A container with no set
 * or an empty one has radius 0 and submits nothing.
 */
#include "world/lights/qn3light_container.h"

#include <cstddef>
#include <cstring>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "render/lights/light_record.h"
#include "render/lights/qn3_light.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/world_data/environment.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/resource_context.h"
#include "world/lights/light_source.h"

// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared light_container_game_light_value_declared{
    world_game, "light_value", "light containers copy no game value"};

void bind_world_light_mash_classes() {
  mash_bind_class<qn3light_container>();
  mash_bind_class<light_source>();
}

qn3light_container::qn3light_container(string_hash id)
    : entity(id, 0), light_name(), light_set(nullptr), value(0.0f), owner(nullptr),
      placement_mode(light_placement_at_container) {}

void qn3light_container::unmash(mash_info& info, void* owner_ptr, uint32_t section) {
  entity::unmash(info, owner_ptr, section);
  light_name.unmash(info, this, section);
}

void qn3light_container::post_unmash() {
  entity::post_unmash();
  light_name.count_instance();
  flags |= light_container_loaded_flag;
  // Runs after the name is unmashed, because the lookup key is the hash of its text.
  light_set = static_cast<EffectContainer*>(
      resource_find(resource_key(compute_string_hash(light_name.c_str()), light_set_resource_type), nullptr, nullptr));
  value = world_game().light_value();
}

void qn3light_container::release_members() {
  light_name.finalize();
  entity::release_members();
}

qn3_light* qn3light_container::first_light() const {
  // A set can be found and still hold no lights, so the count and the array are tested before the
  // first slot is read.
  if (light_set == nullptr || light_set->lights.count == 0 || light_set->lights.data == nullptr) return nullptr;
  return light_set->lights.data[0];
}

float qn3light_container::get_visual_radius() {
  const qn3_light* light = first_light();
  return light != nullptr ? light->range[1] : 0.0f;
}

void qn3light_container::submit_light(uint32_t argument) {
  if (owner != nullptr && !owner->is_alive()) return;
  qn3_light* light = first_light();
  if (light == nullptr) return;

  // The light is shared by every container of its set: it is placed,
  // submitted and put back under the one lock.
  recursive_lock_guard guard(&render_list_lock);
  // The three axis rows and the position lie together, twelve floats.
  uint8_t* rows = reinterpret_cast<uint8_t*>(light) + offsetof(qn3_light, x_axis);
  // Serves twice: as the copy restored at the end and as the untouched source frame for the
  // transform placement.
  float placement[12];
  std::memcpy(placement, rows, sizeof(placement));
  const float saved_value = light->value;
  light->value = value;

  vector3d at;
  get_abs_position(at);
  switch (placement_mode) {
    case light_placement_at_container:
      light->position[0] = at.x;
      light->position[1] = at.y;
      light->position[2] = at.z;
      break;
    case light_placement_offset:
      light->position[0] += at.x;
      light->position[1] += at.y;
      light->position[2] += at.z;
      break;
    case light_placement_transform: {
      matrix4x4 own;
      matrix4x4_from_rows(own, placement);
      // With a w of 1 the light's position row picks up the carrier's translation: x 0.5 under an
      // unturned carrier at 20 becomes 20.5.
      own.m[3][3] = 1.0f;
      matrix4x4 carrier;
      if (world_po != nullptr)
        carrier = *world_po;
      else
        matrix4x4_translation(carrier, at);
      matrix4x4 placed;
      matrix4x4_multiply(placed, own, carrier);
      // Each matrix row gives its first three floats, 12 bytes, so row 3 lands on the light's
      // position.
      for (int row = 0; row < 4; ++row) std::memcpy(rows + row * 12, placed.m[row], 12);
      break;
    }
    default:
      break;
  }

  // Has to run before the restore below, while the light still holds the container's placement and
  // value.
  light_submit(*light, argument);

  std::memcpy(rows, placement, sizeof(placement));
  light->value = saved_value;
}
