#pragma once
// The mix-in through which an interactive in-game window hears menu button
// presses. Each poll turns at most one change of the 22 buttons into an
// event, lower bits first, so a button held for many frames presses once. A
// window derives from it beside its widget base, overrides the handlers of
// the buttons it cares about and polls from its own update while open.

#include <cstdint>

class IGOGenericInputListener {
 public:
  IGOGenericInputListener() = default;
  virtual ~IGOGenericInputListener() = default;

  // One handler per button, in bit-index order; the dispatcher passes 0.
  // The base handlers do nothing, except that the second stick's four
  // (14-17) forward to the first stick's (2-5), so both navigate alike
  // unless a window overrides them.
  virtual void OnButton0(uint32_t) {}
  virtual void OnButton1(uint32_t) {}
  virtual void OnButton2(uint32_t) {}
  virtual void OnButton3(uint32_t) {}
  virtual void OnButton4(uint32_t) {}
  virtual void OnButton5(uint32_t) {}
  virtual void OnButton6(uint32_t) {}
  virtual void OnButton7(uint32_t) {}
  virtual void OnButton8(uint32_t) {}
  virtual void OnButton9(uint32_t) {}
  virtual void OnButton10(uint32_t) {}
  virtual void OnButton11(uint32_t) {}
  virtual void OnButton12(uint32_t) {}
  virtual void OnButton13(uint32_t) {}
  virtual void OnButton14(uint32_t arg) { OnButton2(arg); }
  virtual void OnButton15(uint32_t arg) { OnButton3(arg); }
  virtual void OnButton16(uint32_t arg) { OnButton4(arg); }
  virtual void OnButton17(uint32_t arg) { OnButton5(arg); }
  virtual void OnButton18(uint32_t) {}
  virtual void OnButton19(uint32_t) {}
  virtual void OnButton20(uint32_t) {}
  virtual void OnButton21(uint32_t) {}

  // Re-reads all buttons into the held mask, adds the held ones in `mask`
  // to the suppressed mask and returns them: buttons already down when a
  // window opens stay silent until released once.
  virtual uint32_t SuppressHeld(uint32_t mask);

  // The per-frame poll: handles the first button, from bit 0 up, whose state
  // changed. A release clears its held and suppressed bits and ends the
  // poll; a press of a button that is not suppressed marks it held and
  // dispatches it.
  void ProcessInput();
  // Calls the handler of one button bit; anything but one of the 22 bits
  // does nothing.
  void DispatchButton(uint32_t bit, uint32_t arg);

  uint32_t held = 0;
  uint32_t suppressed = 0;
};
