#include "app/entity_links/drawing/morph_render_link.h"

#include <cstddef>
#include <new>
#include <vector>

#include "anim/als/computed/als_game_source.h"
#include "anim/controller/animation_controller.h"
#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_pose.h"
#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/morph/morph_interface.h"
#include "render/entity_draw/actors/morph_weights.h"
#include "render/render_game_services.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/resource_context.h"

struct morph_animation_object {
  nalAnimInstance instance;  // 54 bytes, packed
  uint8_t pad[2];
  float time;                // normalised; the evaluation samples here
  uint32_t spare;
};
static_assert(sizeof(morph_animation_object) == 64);

namespace {

constexpr int morph_field = NAL_POSE_FIELD_MORPH_SLIDERS;

// The weights of the controller's pose: the sliders' block of its layout.
const float* channel_weights(actor* owner, uint32_t* count) {
  *count = 0;
  if (owner == nullptr || owner->anim_controller == nullptr) return nullptr;
  const animation_controller* c = owner->anim_controller->controller;
  const nalPose* pose = c != nullptr ? c->pose : nullptr;
  if (pose == nullptr || pose->layout == nullptr || pose->data == nullptr) return nullptr;
  const uint32_t n = pose->layout->counts[morph_field];
  if (n == 0) return nullptr;
  *count = n;
  return nal_pose_element(pose, morph_field, 0);
}

// The weight list of one evaluation, per thread: drawing runs in several
// visibility jobs at once, and each reads its list before the next.
struct evaluation_scratch {
  std::vector<float> pose_data;
  std::vector<float> weights;
};
thread_local evaluation_scratch scratch;

const float* evaluate(void* animation, uint32_t* count) {
  *count = 0;
  auto* object = static_cast<morph_animation_object*>(animation);
  if (object == nullptr || object->instance.decoder == nullptr) return nullptr;
  const nalAnim* anim = object->instance.anim;
  const nalPoseLayout* layout = anim != nullptr && anim->skeleton != nullptr ? anim->skeleton->layout : nullptr;
  if (layout == nullptr || layout->counts[morph_field] == 0) return nullptr;
  // Sixteen-byte aligned room for the layout's data.
  scratch.pose_data.assign(layout->data_size / sizeof(float) + 8, 0.0f);
  auto base = reinterpret_cast<uintptr_t>(scratch.pose_data.data());
  auto* data = reinterpret_cast<float*>((base + 15) & ~uintptr_t{15});
  nalPose pose;
  nalPoseInit(&pose, layout, data);
  nalAnimInstanceEvaluate(&object->instance, object->time, object->time, &pose, nullptr);
  const uint32_t n = layout->counts[morph_field];
  scratch.weights.assign(n, 0.0f);
  for (uint32_t e = 0; e < n; ++e)
    if (nal_mask_test(pose.valid, layout->first_bits[morph_field] + e))
      scratch.weights[e] = *nal_pose_element(&pose, morph_field, e);
  nalPoseRelease(&pose);
  *count = n;
  return scratch.weights.data();
}

// The animation of that name among the owner's pack's (the current packs'
// when the owner was not loaded from one), looked up under the resource
// context locks.
void* create_animation(actor* owner, uint32_t name_hash) {
  if (name_hash == 0) return nullptr;
  resource_pack_slot* slot = owner != nullptr ? owner->pack_slot : nullptr;
  if (slot != nullptr && !slot->is_searchable()) slot = nullptr;
  nalAnim* anim = nullptr;
  {
    resource_context_scope scope(slot);
    anim = als_game_source().find_animation(name_hash);
  }
  if (anim == nullptr) return nullptr;
  void* memory = heap_alloc(sizeof(morph_animation_object));
  if (memory == nullptr) return nullptr;
  auto* object = new (memory) morph_animation_object{};
  nalAnimInstanceCreate(&object->instance, anim, 0, nullptr);
  object->time = 0.0f;
  return object;
}

void destroy_animation(void* animation) {
  auto* object = static_cast<morph_animation_object*>(animation);
  if (object == nullptr) return;
  nalAnimInstanceDestroy(&object->instance);
  object->~morph_animation_object();
  heap_free(object);
}

// The drawing reads a copy of the interface's fields, one per thread, and
// stores the active byte it decides back into the interface.
// TODO(interfaces): the interface's track is a viseme stream, whose samples
// are not laid out as a morph track yet; the copy carries no track.
thread_local morph_draw_source view;

morph_draw_source* morph_source(entity_base* e) {
  auto* m = static_cast<morph_interface*>(entity_get_interface(e, interface_type_morph));
  if (m == nullptr) return nullptr;
  view = morph_draw_source{};
  view.owner = e->is_actor() ? static_cast<actor*>(e) : nullptr;
  view.targets = static_cast<morph_target_set*>(m->target_set);
  view.name = m->morph_name.c_str();
  view.track = nullptr;
  view.track_time = m->track_time;
  view.primary_animation = m->primary;
  view.blink_name = m->blink_name.c_str();
  view.blink_animation = m->blink;
  view.blink_amount = m->blink_amount;
  view.blink_pause = m->blink_pause;
  view.active = m->active;
  view.active_out = &m->active;
  return &view;
}

}  // namespace

void morph_draw_answers(render_game_services& draw) {
  draw.morph_source = morph_source;
  draw.morph_channel_weights = channel_weights;
  draw.morph_evaluate = evaluate;
  draw.create_morph_animation = create_animation;
  draw.destroy_morph_animation = destroy_animation;
}

const nalAnim* morph_animation_anim(const void* animation) {
  return animation != nullptr ? static_cast<const morph_animation_object*>(animation)->instance.anim : nullptr;
}
