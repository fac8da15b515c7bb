// Sound engine stand-in: lifecycle, memory and music engines, plug-ins,
// game objects, events with their end-of-event callbacks, RTPCs, switches,
// states, the listener and banks, without audio output. Every call is
// recorded in the call log (channel "wwise"), arguments in hexadecimal where
// they are ids.
//
// The kit runs its callbacks (end of event, bank completion) on its own
// callback thread. An event ends at the first RenderAudio after its post:
// the next RenderAudio hands what became due to that thread and returns once
// every one of them has run. A bank operation is the bank thread's own work:
// it completes at the next RenderAudio like the rest (so a rendering game
// sees its banks done on frame boundaries), and when no RenderAudio comes
// within a short grace the bank thread completes it and calls back anyway
// (the game's start-up waits for its common banks without rendering).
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
typedef AkInt32 AkTimeMs;
typedef AkUInt32 AkBankID;
typedef AkUInt32 AkSwitchGroupID;
typedef AkUInt32 AkSwitchStateID;
typedef AkUInt32 AkStateGroupID;
typedef AkUInt32 AkStateID;
typedef AkUInt32 AkRtpcID;
typedef AkInt32 AkMemPoolId;

// Stands for "every game object" where a call takes an optional object.
#define AK_INVALID_GAME_OBJECT ((AkGameObjectID)-1)
#define AK_INVALID_PLAYING_ID ((AkPlayingID)0)
#define AK_DEFAULT_POOL_ID ((AkMemPoolId)-1)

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

// Callback kinds and the flags that ask for them at a post.
enum AkCallbackType : AkUInt32 {
  AK_EndOfEvent = 0x1,
  AK_EnableGetSourcePlayPosition = 0x10000,
};

struct AkCallbackInfo {
  void* pCookie;
  AkGameObjectID gameObjID;
};
struct AkEventCallbackInfo : AkCallbackInfo {
  AkPlayingID playingID;
  AkUniqueID eventID;
};
typedef void (*AkCallbackFunc)(AkCallbackType type, AkCallbackInfo* info);
typedef void (*AkBankCallbackFunc)(AkBankID bank, AKRESULT result, AkMemPoolId pool, void* cookie);

struct AkVector {
  AkReal32 X, Y, Z;
};
// Listener 0's form: front, top, position.
struct AkListenerPosition {
  AkVector OrientationFront;
  AkVector OrientationTop;
  AkVector Position;
};
struct AkSoundPosition {
  AkVector Position;
  AkVector Orientation;
};

// The settings records are opaque words to the game: it changes a few of
// them by their byte position and leaves the kit's defaults in the rest.
struct AkMemSettings {
  AkUInt32 uMaxNumPools;
};
struct AkInitSettings {
  AkUInt32 words[12];
};
struct AkPlatformInitSettings {
  AkUInt32 words[12];
};
struct AkMusicSettings {
  AkUInt32 words[4];
};
typedef void* (*AkCreatePluginCallback)(void* allocator);
typedef void* (*AkCreateParamCallback)(void* allocator);

// Where the kit says what went wrong (a bank that could not load, and why):
// one line per message, without its newline. The game's start-up points it
// at its debug reporter; until then, or with null, the kit writes to
// standard error.
namespace AK::Monitor {
typedef void (*AkLocalOutputFunc)(const char* message);
void SetLocalOutput(AkLocalOutputFunc output);
}  // namespace AK::Monitor

namespace AK::MemoryMgr {
AKRESULT Init(AkMemSettings* settings);
bool IsInitialized();
void Term();
}  // namespace AK::MemoryMgr

namespace AK::MusicEngine {
AKRESULT Init(AkMusicSettings* settings);
void GetDefaultInitSettings(AkMusicSettings& settings);
void Term();
}  // namespace AK::MusicEngine

namespace AK::SoundEngine {

void GetDefaultInitSettings(AkInitSettings& settings);
void GetDefaultPlatformInitSettings(AkPlatformInitSettings& settings);
// Fails when already initialised.
AKRESULT Init(AkInitSettings* settings, AkPlatformInitSettings* platform_settings);
bool IsInitialized();
// Ends the engine: events still playing end without their callbacks, bank
// operations in flight are dropped.
void Term();
AKRESULT RegisterPlugin(AkUInt32 type, AkUInt32 company, AkUInt32 plugin, AkCreatePluginCallback create,
                        AkCreateParamCallback params);

// Fail before Init. Registering an object twice keeps one registration.
AKRESULT RegisterGameObj(AkGameObjectID game_object, const char* name = nullptr);
AKRESULT UnregisterGameObj(AkGameObjectID game_object);
// Stops the sounds of one object, or of all with AK_INVALID_GAME_OBJECT:
// their voices end at the next RenderAudio.
void StopAll(AkGameObjectID game_object = AK_INVALID_GAME_OBJECT);

// The playing id, AK_INVALID_PLAYING_ID when refused (not initialised,
// event id 0, or an event the test control refuses). An event with a sound
// in a loaded bank plays it as a voice for the sound's length (game-clock
// time): the voice ends, and its end-of-event callback runs, at the first
// RenderAudio once that time has passed. Any other event ends at the next
// RenderAudio. Music loops need no post: one plays while its state group
// holds its value and its bank is loaded.
AkPlayingID PostEvent(AkUniqueID event, AkGameObjectID game_object, AkUInt32 flags = 0,
                      AkCallbackFunc callback = nullptr, void* cookie = nullptr);
// No callback of the playing id runs once this returns: one not yet run is
// dropped, one running on the callback thread is waited for.
void CancelEventCallback(AkPlayingID playing_id);
AKRESULT SetRTPCValue(AkRtpcID rtpc, AkReal32 value, AkGameObjectID game_object = AK_INVALID_GAME_OBJECT);
AKRESULT SetSwitch(AkSwitchGroupID group, AkSwitchStateID state, AkGameObjectID game_object);
AKRESULT SetState(AkStateGroupID group, AkStateID state);
AKRESULT SetPosition(AkGameObjectID game_object, const AkSoundPosition& position, AkUInt32 listener_index);
AKRESULT SetListenerPosition(const AkListenerPosition& position, AkUInt32 listener_index = 0);
AKRESULT SetObjectObstructionAndOcclusion(AkGameObjectID game_object, AkUInt32 listener, AkReal32 obstruction,
                                          AkReal32 occlusion);

// Asynchronous: AK_Success when the operation was taken; its callback runs
// on the callback thread at the next RenderAudio, or on its own after the
// grace when none comes. A load reads the bank's file (wwise/wwise_bank.h)
// by the bank's id through the stream device the game made; a file that is
// missing, cut short or not a bank fails the load (AK_Fail), and the
// monitor's output says why.
AKRESULT LoadBank(AkBankID bank, AkBankCallbackFunc callback, void* cookie, AkMemPoolId pool);
AKRESULT UnloadBank(AkBankID bank, AkBankCallbackFunc callback, void* cookie);

// The source's play position in milliseconds of a playing id posted with
// AK_EnableGetSourcePlayPosition that has not ended (a voice's time played,
// 0 for an event without a sound); AK_Fail otherwise.
AKRESULT GetSourcePlayPosition(AkPlayingID playing_id, AkTimeMs* position);

AKRESULT RenderAudio();

}  // namespace AK::SoundEngine
