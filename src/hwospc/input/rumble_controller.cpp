/*
 * Sends a rumble level to the owner's current device on each frame step, or 0 while suspended or
 * muted. Suspending and stopping send their 0 at once, whereas resuming and the two mute calls
 * only change state that the next send picks up.
 */
#include "hwospc/input/rumble_controller.h"

#include "hwospc/input/input_device.h"
#include "hwospc/input/input_mgr.h"

rumble_controller::rumble_controller(input_mgr* owner) : owner_(owner), suspend_count_(0), level_(0.0f) {}

void rumble_controller::send(float level) {
  if (owner_ == nullptr) return;
  input_device* device = owner_->get_device(owner_->current_device);
  if (device == nullptr) return;
  device->set_rumble(owner_->rumble_muted ? 0.0f : level);
}

void rumble_controller::frame_step(float dt) { send(suspend_count_ > 0 ? 0.0f : level_); }

void rumble_controller::suspend() {
  ++suspend_count_;
  send(0.0f);
}

void rumble_controller::resume() { --suspend_count_; }

void rumble_controller::stop_all() {
  level_ = 0.0f;
  send(0.0f);
}

void rumble_controller::mute() {
  if (owner_ != nullptr) owner_->rumble_muted = true;
}

void rumble_controller::unmute() {
  if (owner_ != nullptr) owner_->rumble_muted = false;
}
