#include "dinput8/dinput8.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dinput8/dinput8_control.h"
#include "win32/user/user_control.h"
#include "win32/win_user.h"

namespace {

LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcA(window, message, wparam, lparam);
}

// A test releases the devices it creates, because TearDown expects no live object once the
// interface is gone.
class DInput8 : public ::testing::Test {
 protected:
  void SetUp() override {
    user_control_reset();
    // Cleared before the create below, since resetting the input leaves a create fault in place
    // and one still set would fail every later SetUp.
    dinput8_control_fail_create(S_OK);
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "Render Window";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "Render Window", "", WS_CAPTION, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Devices with a foreground level can only be acquired while this window is in front.
    SetForegroundWindow(window);
    dinput8_control_reset_input();
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                 reinterpret_cast<void**>(&input), nullptr),
              DI_OK);
  }
  void TearDown() override {
    // Released before the count, so anything still alive afterwards is an object the test itself
    // kept.
    if (input) input->Release();
    EXPECT_EQ(dinput8_control_live_objects(), 0u);
    dinput8_control_fail_create(S_OK);
    dinput8_control_reset_input();
    user_control_reset();
  }
  // A device with its data format and cooperative level, acquired.
  IDirectInputDevice8A* make(bool keyboard, DWORD flags) {
    // The caller receives the device's single reference and must release it.
    IDirectInputDevice8A* d = nullptr;
    EXPECT_EQ(input->CreateDevice(keyboard ? GUID_SysKeyboard : GUID_SysMouse, &d, nullptr), DI_OK);
    EXPECT_EQ(d->SetDataFormat(keyboard ? &c_dfDIKeyboard : &c_dfDIMouse2), DI_OK);
    EXPECT_EQ(d->SetCooperativeLevel(window, flags), DI_OK);
    EXPECT_EQ(d->Acquire(), DI_OK);
    return d;
  }
  IDirectInput8A* input = nullptr;
  HWND window = nullptr;
};

TEST_F(DInput8, DevicesReadZeroedStateOnceSetUp) {
  IDirectInputDevice8A* keyboard = nullptr;
  ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
  BYTE keys[256];
  // Filled with non-zero bytes so that the zeros checked below can only come from the read.
  memset(keys, 0xFF, sizeof keys);
  EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  ASSERT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  // Format and level alone do not permit reading; Acquire has to succeed first.
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
  for (BYTE b : keys) EXPECT_EQ(b, 0);
  // 20 is the size of the extended mouse state; a keyboard with its 256-byte format refuses it
  // even while acquired.
  EXPECT_EQ(keyboard->GetDeviceState(20, keys), DIERR_INVALIDPARAM);

  IDirectInputDevice8A* mouse = nullptr;
  ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
  ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
  ASSERT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  DIMOUSESTATE2 state;
  memset(&state, 0x7F, sizeof state);
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 0);
  EXPECT_EQ(state.rgbButtons[7], 0);

  // The interface and its two devices make three.
  EXPECT_EQ(dinput8_control_live_objects(), 3u);
  EXPECT_EQ(mouse->Release(), 0u);
  // Both calls return the new count: 1 goes to 2, then back to 1, then to 0.
  EXPECT_EQ(keyboard->AddRef(), 2u);
  EXPECT_EQ(keyboard->Release(), 1u);
  EXPECT_EQ(keyboard->Release(), 0u);
}

TEST_F(DInput8, CooperativeLevelNeedsOneOfEachPairAndALiveWindow) {
  IDirectInputDevice8A* keyboard = nullptr;
  ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
  // Names neither foreground nor background, so the second pair is left open.
  EXPECT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE), DIERR_INVALIDPARAM);
  // Picks both sides of the exclusive pair.
  EXPECT_EQ(keyboard->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
            DIERR_INVALIDPARAM);
  // The flags are valid here, so the refusal comes from the handle, which names no window.
  EXPECT_EQ(keyboard->SetCooperativeLevel(reinterpret_cast<HWND>(0x1234), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
            DIERR_INVALIDPARAM);
  keyboard->Release();
}

TEST_F(DInput8, CreateChecksVersionInterfaceAndFaults) {
  // Starts non-null so the check shows that a failed create writes null.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, GUID_SysMouse, &out, nullptr), DIERR_NOINTERFACE);
  // The fault stays set until TearDown clears it. It concerns DirectInput8Create only, so the
  // fixture's interface still answers CreateDevice below.
  dinput8_control_fail_create(DIERR_GENERIC);
  EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DIERR_GENERIC);
  EXPECT_EQ(out, nullptr);
  IDirectInputDevice8A* device = reinterpret_cast<IDirectInputDevice8A*>(1);
  EXPECT_EQ(input->CreateDevice(IID_IDirectInput8A, &device, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(device, nullptr);
}

TEST_F(DInput8, KeyboardReadsTheKeyStateThatInjectedKeysMirror) {
  IDirectInputDevice8A* keyboard = make(true, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  BYTE keys[256];
  user_control_key_down(VK_ESCAPE);
  user_control_key_down(VK_LEFT);  // extended: scan 0x4B | 0x80
  dinput8_control_set_key(DIK_Z, true);
  ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
  EXPECT_EQ(keys[DIK_ESCAPE], 0x80);
  EXPECT_EQ(keys[DIK_LEFT], 0x80);
  EXPECT_EQ(keys[DIK_Z], 0x80);
  EXPECT_EQ(keys[DIK_RETURN], 0x00);
  user_control_key_up(VK_ESCAPE);
  ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
  EXPECT_EQ(keys[DIK_ESCAPE], 0x00);
  EXPECT_EQ(keys[DIK_LEFT], 0x80);  // still held: a read does not clear keys
  keyboard->Release();
}

TEST_F(DInput8, MouseMovementAddsUpUntilTheNextRead) {
  IDirectInputDevice8A* mouse = make(false, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  // The moves add up per axis: 3 + 4 = 7, -2 + 0 = -2, and 120 plus the default 0.
  dinput8_control_mouse_move(3, -2, 120);
  dinput8_control_mouse_move(4, 0);
  dinput8_control_mouse_button(1, true);
  DIMOUSESTATE2 state;
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 7);
  EXPECT_EQ(state.lY, -2);
  EXPECT_EQ(state.lZ, 120);
  EXPECT_EQ(state.rgbButtons[0], 0x00);
  EXPECT_EQ(state.rgbButtons[1], 0x80);
  // The first read took the movement, so the axes restart at 0, while a button is a held state and
  // stays down.
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 0);
  EXPECT_EQ(state.lY, 0);
  EXPECT_EQ(state.rgbButtons[1], 0x80);
  mouse->Release();
}

TEST_F(DInput8, ForegroundDevicesFollowTheWindowsActivation) {
  IDirectInputDevice8A* keyboard = make(true, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  BYTE keys[256];
  // Only the first read after the window loses the foreground reports the loss. That read also
  // unacquires the device, so the next one finds it not acquired, and Acquire is refused until the
  // window is active again.
  ASSERT_TRUE(user_control_activate(false, window));
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
  EXPECT_FALSE(dinput8_control_device(true).acquired);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  ASSERT_TRUE(user_control_activate(true, window));
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);

  // A background device does not care.
  IDirectInputDevice8A* mouse = make(false, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  ASSERT_TRUE(user_control_activate(false, window));
  DIMOUSESTATE2 state;
  EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  mouse->Release();
  keyboard->Release();
}

TEST_F(DInput8, InjectedInputLossUnacquiresOnce) {
  IDirectInputDevice8A* mouse = make(false, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  DIMOUSESTATE2 state;
  // The fault is used up by one read; the window stays in front, so Acquire works again at once.
  dinput8_control_lose_input(false);
  EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_INPUTLOST);
  EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DIERR_NOTACQUIRED);
  EXPECT_EQ(mouse->Acquire(), DI_OK);
  EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  dinput8_device_info info = dinput8_control_device(false);
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.data_size, sizeof(DIMOUSESTATE2));
  EXPECT_EQ(info.cooperative, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  EXPECT_EQ(info.window, window);
  // One Acquire in make() and one above. The three reads include the two that failed.
  EXPECT_EQ(info.acquire_calls, 2u);
  EXPECT_EQ(info.reads, 3u);
  mouse->Release();
  EXPECT_FALSE(dinput8_control_device(false).exists);
}

}  // namespace
