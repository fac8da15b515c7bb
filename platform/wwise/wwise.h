// Sound engine stand-in: lifecycle and game-object bookkeeping, no audio
// output. Calls are recorded in the call log (channel "wwise").
//
// TODO(audio): memory and stream managers, the low-level I/O, banks, events,
// callbacks, switches, states, parameters and the music engine.
#pragma once

#include <cstdint>

typedef uint8_t AkUInt8;
typedef uint16_t AkUInt16;
typedef uint32_t AkUInt32;
typedef int32_t AkInt32;
typedef float AkReal32;
typedef AkUInt32 AkGameObjectID;
typedef AkUInt32 AkUniqueID;
typedef AkUInt32 AkPlayingID;

// Stands for "every game object" where a call takes an optional object.
#define AK_INVALID_GAME_OBJECT ((AkGameObjectID)-1)

enum AKRESULT {
  AK_NotImplemented = 0,
  AK_Success = 1,
  AK_Fail = 2,
  AK_NoMoreData = 17,      // a transfer reached the end of its file
  AK_InvalidParameter = 31,
  AK_DataReady = 45,       // a transfer has finished
  AK_NoDataReady = 46,     // an overlapped transfer is still pending
  AK_FileNotFound = 66,
};

// The kit's settings records; their fields come with the sound layer.
struct AkInitSettings;
struct AkPlatformInitSettings;

namespace AK::SoundEngine {

// Fails when already initialised.
AKRESULT Init(AkInitSettings* settings, AkPlatformInitSettings* platform_settings);
bool IsInitialized();
void Term();

// Fail before Init. Registering an object twice keeps one registration.
AKRESULT RegisterGameObj(AkGameObjectID game_object, const char* name = nullptr);
AKRESULT UnregisterGameObj(AkGameObjectID game_object);
// Stops the sounds of one object, or of all with AK_INVALID_GAME_OBJECT.
void StopAll(AkGameObjectID game_object = AK_INVALID_GAME_OBJECT);
AKRESULT RenderAudio();

}  // namespace AK::SoundEngine
