#pragma once
// The input manager's rumble controller: it smooths the rumble that effects
// ask for and sends it once per frame to the current device.
//
// TODO(physics): the table of rumble requests (add, remove, contains, expiry,
// the strongest live request, the smoothing of the level and its lock). Until
// it exists no request can be made, the level is 0, and each frame step sends
// that 0 to the current device.

class input_mgr;

class rumble_controller {
 public:
  explicit rumble_controller(input_mgr* owner);

  // Sends the level to the device in the input manager's current-device
  // slot (nothing when that is not a device slot or holds no device); 0
  // while the manager's rumble is muted or while paused.
  void frame_step(float dt);
  // Pausing suspends the output; each resume leaves one pause level.
  void suspend();
  void resume();
  // Ends every rumble at once and sends 0.
  void stop_all();
  // Set and clear the input manager's rumble-muted byte.
  void mute();
  void unmute();

  int suspend_count() const { return suspend_count_; }

 private:
  void send(float level);

  input_mgr* owner_;
  int suspend_count_;
  float level_;
};
