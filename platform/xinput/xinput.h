// XInput 1.3 stand-in: four pads whose connection, state and capabilities
// tests set (xinput_control.h), directly or as a script that each state
// query of a pad advances by one step (hot-plug sequences). Rumble requests
// are recorded per pad.
#pragma once

#include "win32/win_types.h"

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0u
#endif
#ifndef ERROR_BAD_ARGUMENTS
#define ERROR_BAD_ARGUMENTS 160u
#endif
#ifndef ERROR_DEVICE_NOT_CONNECTED
#define ERROR_DEVICE_NOT_CONNECTED 1167u
#endif

#define XUSER_MAX_COUNT 4
#define XINPUT_FLAG_GAMEPAD 0x00000001u
#define XINPUT_DEVTYPE_GAMEPAD 0x01
#define XINPUT_DEVSUBTYPE_GAMEPAD 0x01

#define XINPUT_GAMEPAD_DPAD_UP 0x0001
#define XINPUT_GAMEPAD_DPAD_DOWN 0x0002
#define XINPUT_GAMEPAD_DPAD_LEFT 0x0004
#define XINPUT_GAMEPAD_DPAD_RIGHT 0x0008
#define XINPUT_GAMEPAD_START 0x0010
#define XINPUT_GAMEPAD_BACK 0x0020
#define XINPUT_GAMEPAD_LEFT_THUMB 0x0040
#define XINPUT_GAMEPAD_RIGHT_THUMB 0x0080
#define XINPUT_GAMEPAD_LEFT_SHOULDER 0x0100
#define XINPUT_GAMEPAD_RIGHT_SHOULDER 0x0200
#define XINPUT_GAMEPAD_A 0x1000
#define XINPUT_GAMEPAD_B 0x2000
#define XINPUT_GAMEPAD_X 0x4000
#define XINPUT_GAMEPAD_Y 0x8000

typedef struct _XINPUT_GAMEPAD {
  WORD wButtons;
  BYTE bLeftTrigger;
  BYTE bRightTrigger;
  SHORT sThumbLX;
  SHORT sThumbLY;
  SHORT sThumbRX;
  SHORT sThumbRY;
} XINPUT_GAMEPAD, *PXINPUT_GAMEPAD;
static_assert(sizeof(XINPUT_GAMEPAD) == 12, "XINPUT_GAMEPAD is 12 bytes");

typedef struct _XINPUT_STATE {
  DWORD dwPacketNumber;
  XINPUT_GAMEPAD Gamepad;
} XINPUT_STATE, *PXINPUT_STATE;
static_assert(sizeof(XINPUT_STATE) == 16, "XINPUT_STATE is 16 bytes");
static_assert(offsetof(XINPUT_STATE, Gamepad) == 4, "the gamepad part follows the packet number");

typedef struct _XINPUT_VIBRATION {
  WORD wLeftMotorSpeed;
  WORD wRightMotorSpeed;
} XINPUT_VIBRATION, *PXINPUT_VIBRATION;
static_assert(sizeof(XINPUT_VIBRATION) == 4, "XINPUT_VIBRATION is 4 bytes");

typedef struct _XINPUT_CAPABILITIES {
  BYTE Type;
  BYTE SubType;
  WORD Flags;
  XINPUT_GAMEPAD Gamepad;
  XINPUT_VIBRATION Vibration;
} XINPUT_CAPABILITIES, *PXINPUT_CAPABILITIES;
static_assert(sizeof(XINPUT_CAPABILITIES) == 20, "XINPUT_CAPABILITIES is 20 bytes");
static_assert(offsetof(XINPUT_CAPABILITIES, Vibration) == 16, "the vibration part ends the record");

// ERROR_SUCCESS, ERROR_DEVICE_NOT_CONNECTED for an absent pad (the state is
// left as it was), ERROR_BAD_ARGUMENTS for an index above 3 or a null record.
DWORD XInputGetState(DWORD user_index, XINPUT_STATE* state);
DWORD XInputGetCapabilities(DWORD user_index, DWORD flags, XINPUT_CAPABILITIES* capabilities);
// An absent pad sends nothing and answers ERROR_DEVICE_NOT_CONNECTED.
DWORD XInputSetState(DWORD user_index, XINPUT_VIBRATION* vibration);
