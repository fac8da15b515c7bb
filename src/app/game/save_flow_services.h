#pragma once
// What the save flow asks of the platform's profile, storage and message box
// services while it signs a user in, chooses a storage device and waits for
// storage operations. The Windows services answer without devices: nothing
// runs in the background, the storage's folder is its one device from the
// start, choosing one succeeds at once, checking one finds nothing to redo,
// no operation is abandoned and no box or sign-in screen is shown (asking
// for the sign-in signs the one local user in at once).
//
// A console's services answer otherwise, so the flow asks through this
// table; the save flow's tests script the answers of such a platform with a
// table of their own.
// TODO(core): the services' own device, sign-in and box operations, for a
// platform whose storage has devices to choose.

#include <cstdint>

class save_flow_services {
 public:
  virtual ~save_flow_services() = default;

  // ---- the profile ----
  virtual bool profile_busy();
  virtual bool is_signed_in();
  virtual void show_sign_in();

  // ---- the storage ----
  virtual bool storage_busy();
  virtual bool has_device();
  // Starts the choice of a device that must hold `needed_size` bytes (-1:
  // the size is not known yet).
  virtual void choose_device(bool force, int32_t needed_size);
  // True when the chosen device has to be chosen again.
  virtual bool check_device();
  virtual bool operation_abandoned();
  // Re-reads the slots' information.
  virtual void refresh();
  // The device-chosen byte; setting it clears reselect-needed.
  virtual void set_device_chosen(bool chosen);
  // The device must be chosen again (it was pulled out or changed).
  virtual bool reselect_needed();
  virtual void set_reselect_needed(bool needed);

  // ---- system message boxes ----
  virtual bool box_showing();
  // The last box's result: 1 = its first button.
  virtual uint32_t box_result();
  virtual void show_box(uint32_t box);
};

// The Windows services' answers; what a game_data asks until told otherwise.
save_flow_services* save_flow_services_windows();
