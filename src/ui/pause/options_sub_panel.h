#pragma once
// The base of the options page's sub panels (save and load, volumes, the
// switches, gamma, the controller picture): each fades in over 0.5 s when it
// opens and out over 0.5 s when it closes, hides itself when the fade-out
// has brought its alpha to 0, and takes input only while it is ready.

#include <cstdint>

#include "ui/widgets/widget.h"

class IGO3DScrapbook_Options_SubPanel : public IGO3DWidget {
 public:
  static constexpr float fade_seconds = 0.5f;

  explicit IGO3DScrapbook_Options_SubPanel(uint32_t name_hash) : IGO3DWidget(name_hash) {}

  // The fade step, then a panel at alpha 0 is hidden (also one that was not
  // fading: a panel nobody can see takes no input).
  void Update(float dt) override;

  virtual void OnUp() {}
  virtual void OnDown() {}
  virtual void OnRight() {}
  virtual void OnLeft() {}
  virtual void OnConfirm() {}
  // A ready panel closes (through Close, so a panel's own close is used).
  virtual void OnCancel();
  // Visible and not fading.
  virtual bool IsReady() const { return IsVisible() && !IsFading(); }
  virtual bool IsFading() const { return fading_in != 0 || fading_out != 0; }
  // The page may not be left while this holds.
  virtual bool IsBusy() const { return false; }
  // Visible in every case; the fade-in starts only for a hidden panel, so
  // a panel already on screen does not flash.
  virtual void Open();
  // Only a visible panel that is not fading starts its fade-out: a fade-in
  // cannot be turned round halfway.
  virtual void Close();
  virtual void OnStorageDone() {}
  virtual void ResetState() {}
};
