// Movie-codec stand-in: plays movies of our own small file format
// (bink_format.h) under the names the movie player calls. The application
// supplies the frame buffers: it asks for their description, fills in the
// plane pointers and registers it, and each decoded frame lands in the buffer
// the description's current index names. Frame timing reads the game clock;
// a driven clock never makes a caller wait (bink_control.h).
#pragma once

#include <cstdint>

#define BINKSNDTRACK 0x00004000u      // use the sound tracks chosen before BinkOpen
#define BINKNOFRAMEBUFFERS 0x00000400u  // the application supplies the frame buffers

// The description holds two frame buffers; a movie that wants more says so in
// TotalFrames and only the first two are described.
#define BINKMAXFRAMEBUFFERS 2

struct BINKFRAMEPLANE {
  int32_t Allocate;  // 0: the plane has no buffer
  void* Buffer;
  uint32_t BufferPitch;
};

struct BINKFRAMEPLANESET {
  BINKFRAMEPLANE YPlane;
  BINKFRAMEPLANE cRPlane;
  BINKFRAMEPLANE cBPlane;
  BINKFRAMEPLANE APlane;
};

struct BINKFRAMEBUFFERS {
  int32_t TotalFrames;  // frame buffers the movie wants
  uint32_t YABufferWidth;
  uint32_t YABufferHeight;
  uint32_t cRcBBufferWidth;
  uint32_t cRcBBufferHeight;
  uint32_t FrameNum;  // the buffer the next decode writes (and the one last written)
  BINKFRAMEPLANESET Frames[BINKMAXFRAMEBUFFERS];
};

struct BINK {
  uint32_t Width;
  uint32_t Height;
  uint32_t Frames;    // frame count
  uint32_t FrameNum;  // current frame, 1-based
  uint32_t FrameRate;
  uint32_t FrameRateDiv;
};
typedef BINK* HBINK;

typedef void* (*BINKSNDSYSOPEN)(uintptr_t param);

// Null when the file is missing or not a movie of ours (the reason goes to
// the call log as "BinkOpen!").
HBINK BinkOpen(const char* name, uint32_t flags);
void BinkClose(HBINK bink);
// Fills the description from the movie; the plane pointers are left null.
void BinkGetFrameBuffersInfo(HBINK bink, BINKFRAMEBUFFERS* set);
// Takes the application's buffers (the record is read on each decode).
void BinkRegisterFrameBuffers(HBINK bink, BINKFRAMEBUFFERS* set);
// Moves to a frame (1-based) and decodes it into the current buffer.
int32_t BinkGoto(HBINK bink, uint32_t frame, int32_t flags);
// The tracks the next BinkOpen with BINKSNDTRACK plays.
void BinkSetSoundTrack(uint32_t count, const uint32_t* track_ids);
int32_t BinkSetSoundSystem(BINKSNDSYSOPEN open, uintptr_t param);
void* BinkOpenWaveOut(uintptr_t param);
void BinkSetVolume(HBINK bink, uint32_t track_id, int32_t volume);
int32_t BinkPause(HBINK bink, int32_t pause);
// Non-zero while the next frame is not yet due.
int32_t BinkWait(HBINK bink);
// Decodes the current frame into the buffer the description's FrameNum names.
int32_t BinkDoFrame(HBINK bink);
// Non-zero when the movie has fallen a frame or more behind its clock.
int32_t BinkShouldSkip(HBINK bink);
// Advances to the next frame (after the last, back to the first).
void BinkNextFrame(HBINK bink);
