/*
 * Runs camera shakes and rumbles as requests held by a listener. Update sends the request in the
 * started state, keeps the returned handle and asks after it on later updates; a handle of 0 is
 * what finishes the effect. Stop withdraws a request that is still held. Both kinds follow this
 * path but differ in how Stop treats a missing listener.
 */
#include "world/effects/kinds/ise_cam_shake.h"

#include <cstring>

#include "resources/mash/mash_object.h"

namespace Ise {

CamShake::CamShake(const CamShake& source) : Effect(source) {
  std::memset(reserved_88, 0, sizeof reserved_88);
  ::new (&params) cam_shake_params_record();
  params.values = source.params.values;
  // A clone must not inherit the source's handle, or stopping it would remove a shake that the
  // source started.
  handle = 0;
  std::memset(reserved_164, 0, sizeof reserved_164);
}

void CamShake::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect::unmash(info, owner, section);
  mash_unmash_embedded(params, info, this, section);
}

// The request is first asked after one update later, because the two state tests exclude each
// other. If the listener returns 0, the state goes to running and on to finished within the same
// call.
void CamShake::Update(float) {
  if (listener != nullptr) {
    if (state == state_started) {
      handle = listener->add_camera_shake(params.values);
      SetState(state_running);
    } else if (state == state_running && !listener->is_camera_shake_active(handle)) {
      handle = 0;
    }
  }
  if (handle == 0) SetState(state_finished);
}

void CamShake::Stop(uint32_t) {
  if (listener != nullptr && handle != 0) {
    listener->remove_camera_shake(handle);
    // Clearing the handle keeps a second Stop, such as the one at retirement, from removing the
    // shake again.
    handle = 0;
  }
  SetState(state_finished);
}

rumble_params ise_rumble_params::request() const {
  // Starts zeroed, so a request field not set below reads 0.
  rumble_params r{};
  r.strength = intensity;
  r.second = duration;
  r.near_distance = inner_radius;
  r.far_distance = outer_radius;
  r.attenuate = attenuate;
  r.ground_only = only_standing;
  return r;
}

RumbleEffect::RumbleEffect(const RumbleEffect& source) : Effect3d(source) {
  ::new (&params) ise_rumble_params();
  // The block is copied field by field onto a freshly constructed one, which keeps its own class
  // word; the trailing padding is zeroed.
  params.intensity = source.params.intensity;
  params.duration = source.params.duration;
  params.reserved_12[0] = source.params.reserved_12[0];
  params.reserved_12[1] = source.params.reserved_12[1];
  params.reserved_20 = source.params.reserved_20;
  params.reserved_24 = source.params.reserved_24;
  params.inner_radius = source.params.inner_radius;
  params.outer_radius = source.params.outer_radius;
  params.attenuate = source.params.attenuate;
  params.only_standing = source.params.only_standing;
  params.reserved_38[0] = params.reserved_38[1] = 0;
  handle = 0;
  reserved_156 = 0;
}

void RumbleEffect::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect3d::unmash(info, owner, section);
  mash_unmash_embedded(params, info, this, section);
}

void RumbleEffect::Update(float) {
  if (listener != nullptr) {
    if (state == state_started) {
      handle = listener->add_rumble(params.request());
      SetState(state_running);
    } else if (state == state_running && !listener->is_rumble_active(handle)) {
      handle = 0;
    }
  }
  if (handle == 0) SetState(state_finished);
}

void RumbleEffect::Stop(uint32_t) {
  // Leaves before the state change, so the effect is finished by Update instead.
  if (listener == nullptr) return;
  if (handle != 0) {
    listener->remove_rumble(handle);
    handle = 0;
  }
  SetState(state_finished);
}

}  // namespace Ise
