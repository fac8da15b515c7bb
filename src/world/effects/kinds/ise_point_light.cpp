/*
 * Runs two timed effects, a point light and a set of post-process overrides, which obtain handles
 * from a listener, scale what they hold while running and give it back at the end. The first
 * Update after the start acquires the handles and goes straight on to the timing. FadeStep turns
 * dt into a strength or the decision to end, and End returns the handles through the listener, so
 * it has to run while the old listener is still set. Stop does not finish an effect; it sets up
 * the fade-out that later updates run down.
 */
#include "world/effects/kinds/ise_point_light.h"

#include <algorithm>
#include <cstring>

#include "render/lights/effect_light_list.h"
#include "resources/mash/mash_object.h"

namespace Ise {

bool FadeStep(Effect& effect, float dt, float& life, float& fade_in, float& fade_out, float fade_in_time,
              float fade_out_time, bool restart_with_life, float& factor) {
  factor = 1.0f;
  // A duration of 0 never runs down: such an effect lasts until stopped.
  if (life > 0.0f) {
    life -= dt;
    // The zero test lets the duration start a fade-out once, and leaves one that Stop already
    // began alone.
    if (fade_out == 0.0f && fade_out_time > life) {
      effect.Stop(0);
      // Overwrites what Stop put into the same field, so it must come after that call; a nonzero
      // value beforehand would make FadeStop return early. The added dt cancels the subtraction
      // below. With 0.25 of life left, a fade-out time of 0.5 and dt 0.25, the light gets 0.75 and
      // a factor of 1, the post-process effect 0.5 and a factor of 0.5.
      fade_out = (restart_with_life ? life : fade_out_time) + dt;
    }
    if (life <= 0.0f) return false;
  }
  if (fade_out > 0.0f) {
    fade_out -= dt;
    // A fade-out time of 0 does not get here: the duration could then start a fade-out only with
    // life below 0, which has already returned false.
    factor = fade_out / fade_out_time;
    if (fade_out <= 0.0f) return false;
  } else if (fade_in > 0.0f) {
    // Clamped so that a long frame ends at exactly full strength. With a fade-in time of 1 and dt
    // 0.25, the first step leaves 0.75 and gives 0.25.
    fade_in = std::max(fade_in - dt, 0.0f);
    factor = 1.0f - fade_in / fade_in_time;
  }
  return true;
}

void FadeStop(Effect& effect, float& fade_in, float& fade_out, float fade_out_time) {
  if (fade_out > 0.0f) return;
  // Drops an unfinished fade-in, so a stop in the middle of it continues from full strength, not
  // from the strength reached.
  fade_in = 0.0f;
  effect.PlayStopSound();
  // With no fade-out time nothing starts: the effect runs on at full
  // strength until its duration ends.
  fade_out = fade_out_time;
}

// ---- point light ----

point_light_params point_light_params_record::light() const {
  point_light_params p{};
  p.red = colour[0];
  p.green = colour[1];
  p.blue = colour[2];
  p.x = offset[0];
  p.y = offset[1];
  p.z = offset[2];
  p.radius = radius;
  p.member = attach_point;
  return p;
}

IsePointLight::IsePointLight(const IsePointLight& source) : Effect3d(source) {
  ::new (&params) point_light_params_record();
  // Skips the first four bytes, which belong to the base and its virtual table pointer, and copies
  // the 44 from colour to attach_point.
  std::memcpy(reinterpret_cast<uint8_t*>(&params) + 4, reinterpret_cast<const uint8_t*>(&source.params) + 4,
              sizeof params - 4);
  // The copy holds no light yet and starts its timing afresh, however far the source has run.
  handle = 0;
  life = params.duration;
  fade_in = params.fade_in_time;
  fade_out = 0.0f;
}

void IsePointLight::post_unmash() {
  Effect3d::post_unmash();
  handle = 0;
}

void IsePointLight::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect3d::unmash(info, owner, section);
  mash_unmash_embedded(params, info, this, section);
}

void IsePointLight::Update(float dt) {
  if (state == state_started) {
    if (listener != nullptr) handle = listener->add_light(params.light());
    SetState(state_running);
  }
  if (state != state_running) return;
  float strength;
  if (!FadeStep(*this, dt, life, fade_in, fade_out, params.fade_in_time, params.fade_out_time, false, strength)) {
    End();
    return;
  }
  // Tested after the timing, so a light without a listener still reaches its end.
  if (listener == nullptr) return;
  // The listener scales the light and places it at its owner; the light
  // list keeps the result under the handle.
  effect_light_record record{};
  listener->update_light(strength, params.light(), record);
  effect_lights().update_light(handle, record);
}

void IsePointLight::End() {
  if (listener != nullptr) {
    listener->remove_light(handle);
    handle = 0;
  }
  SetState(state_finished);
}

void IsePointLight::Stop(uint32_t) { FadeStop(*this, fade_in, fade_out, params.fade_out_time); }

void IsePointLight::SetListener(Listener* new_listener) {
  if (new_listener == nullptr) {
    if (listener != nullptr) {
      listener->remove_light(handle);
      handle = 0;
    }
    SetState(state_finished);
  }
  listener = new_listener;
}

// ---- post-process ----

void post_process_effect_param_collection::unmash(mash_info& info, void* owner, uint32_t section) {
  params.owns_elements = 0;
  params.unmash_count(info, this, section);
  params.unmash(info, this, section);
}

void post_process_effect_param_collection::post_unmash() { params.post_unmash_elements(); }

void post_process_effect_param_collection::release_members() { params.clear(); }

const post_process_effect_param* post_process_effect_param_collection::enabled(uint32_t index) const {
  // Callers loop over all 40 settings, so an index past a shorter collection is normal and reads
  // as disabled.
  if (index >= params.count || params.data == nullptr) return nullptr;
  const post_process_effect_param* p = params.data[index];
  return p != nullptr && p->enabled != 0 ? p : nullptr;
}

PostProcessEffect::PostProcessEffect(const PostProcessEffect& source) : Effect3d(source) {
  collection = source.collection;
  // The handles belong to the source's overrides; a copy acquires its own on its first update.
  std::memset(handles, 0, sizeof handles);
  factor = 0.0f;
  duration = source.duration;
  fade_in_time = source.fade_in_time;
  fade_out_time = source.fade_out_time;
  life = duration;
  fade_in = fade_in_time;
  fade_out = 0.0f;
  bind_to_owner = source.bind_to_owner;
  at_placement = source.at_placement;
  reserved_306[0] = reserved_306[1] = 0;
  std::memcpy(point, source.point, sizeof point);
}

PostProcessEffect::~PostProcessEffect() {
  // Clones share the definition's collection and never free it.
  if (owns_members && collection != nullptr) {
    collection->release_members();
    collection = nullptr;
  }
}

void PostProcessEffect::post_unmash() {
  Effect3d::post_unmash();
  if (collection != nullptr) collection->post_unmash();
}

void PostProcessEffect::release_members() {
  if (collection != nullptr) collection->release_members();
  // Cleared so that the destructor does not release the collection a second time.
  collection = nullptr;
  Effect3d::release_members();
}

void PostProcessEffect::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect3d::unmash(info, owner, section);
  mash_read_object_pointer<post_process_effect_param_collection>(collection, info, this, section);
}

void PostProcessEffect::Update(float dt) {
  if (state == state_started) {
    // Nobody to hand the overrides to: nothing to hold.
    if (listener == nullptr) {
      SetState(state_finished);
      return;
    }
    post_process_params request{};
    std::memcpy(request.position, point, sizeof point);
    // Without a placement matrix the stored point stands.
    if (at_placement != 0 && placement != nullptr) {
      // Row 3 of the matrix holds the translation.
      request.position[0] = placement->m[3][0];
      request.position[1] = placement->m[3][1];
      request.position[2] = placement->m[3][2];
    }
    request.position[3] = 1.0f;
    for (uint32_t i = 0; i < setting_count; ++i) {
      const post_process_effect_param* p = collection != nullptr ? collection->enabled(i) : nullptr;
      if (p == nullptr) continue;
      request.value = p->value;
      // Its strength follows in this same update.
      handles[i] = listener->add_post_process(i, 0.0f, bind_to_owner != 0, request);
    }
    SetState(state_running);
  }
  if (state != state_running) return;
  float strength;
  if (!FadeStep(*this, dt, life, fade_in, fade_out, fade_in_time, fade_out_time, true, strength)) {
    End();
    return;
  }
  factor = strength;
  if (listener == nullptr || collection == nullptr) return;
  for (uint32_t i = 0; i < setting_count; ++i)
    if (handles[i] != 0 && collection->enabled(i) != nullptr) listener->set_post_process(i, handles[i], factor);
}

void PostProcessEffect::End() {
  if (listener != nullptr && collection != nullptr)
    for (uint32_t i = 0; i < setting_count; ++i)
      if (handles[i] != 0 && collection->enabled(i) != nullptr) {
        listener->remove_post_process(i, handles[i]);
        // Zeroed so that a second End, as when the listener is cleared after the effect has
        // finished, removes nothing twice.
        handles[i] = 0;
      }
  SetState(state_finished);
}

void PostProcessEffect::Stop(uint32_t) { FadeStop(*this, fade_in, fade_out, fade_out_time); }

void PostProcessEffect::SetListener(Listener* new_listener) {
  // Must precede the assignment, since End removes the overrides through the old listener.
  if (new_listener == nullptr) End();
  listener = new_listener;
}

}  // namespace Ise
