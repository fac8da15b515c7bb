// Movie files through the movie-codec stand-in as the movie player drives
// it: the input is the file, opened by name; a movie that opens gets frame
// buffers of the size it describes (rows one byte wider than the picture,
// as a texture's pitch may be), decodes its first frames in turn, is timed,
// paused and sought to its last frame, and is closed. Every decode writes
// inside the buffers.
#include <cstdint>
#include <string>
#include <vector>

#include "bink/bink.h"
#include "fuzz_support.h"

namespace {

struct planes {
  std::vector<uint8_t> bytes[BINKMAXFRAMEBUFFERS][4];

  void give(BINKFRAMEPLANE& p, uint32_t buffer, uint32_t kind, uint32_t width, uint32_t height) {
    if (!p.Allocate) return;
    p.BufferPitch = width + 1;
    bytes[buffer][kind].assign(size_t(p.BufferPitch) * height, 0);
    p.Buffer = bytes[buffer][kind].data();
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_write_file("movie.bik", data, size);
  HBINK bink = BinkOpen(path.c_str(), BINKSNDTRACK | BINKNOFRAMEBUFFERS);
  if (bink == nullptr) return 0;
  BINKFRAMEBUFFERS set;
  BinkGetFrameBuffersInfo(bink, &set);
  planes mem;
  // The buffers the movie wants (a signed count): none below one, at most
  // the two the description holds.
  const int32_t wanted = set.TotalFrames;
  const uint32_t described = wanted < 1 ? 0 : wanted < BINKMAXFRAMEBUFFERS ? uint32_t(wanted) : BINKMAXFRAMEBUFFERS;
  for (uint32_t i = 0; i < described; ++i) {
    BINKFRAMEPLANESET& f = set.Frames[i];
    mem.give(f.YPlane, i, 0, set.YABufferWidth, set.YABufferHeight);
    mem.give(f.cRPlane, i, 1, set.cRcBBufferWidth, set.cRcBBufferHeight);
    mem.give(f.cBPlane, i, 2, set.cRcBBufferWidth, set.cRcBBufferHeight);
    mem.give(f.APlane, i, 3, set.YABufferWidth, set.YABufferHeight);
  }
  BinkRegisterFrameBuffers(bink, &set);
  for (uint32_t n = 0; n < 4; ++n) {
    BinkWait(bink);
    BinkDoFrame(bink);
    BinkShouldSkip(bink);
    BinkNextFrame(bink);
    if (described != 0) set.FrameNum = (set.FrameNum + 1) % described;
  }
  BinkPause(bink, 1);
  BinkPause(bink, 0);
  BinkGoto(bink, bink->Frames, 0);
  BinkShouldSkip(bink);
  BinkClose(bink);
  return 0;
}
