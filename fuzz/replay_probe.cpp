// A target for the replay driver's own test: each input is appended, as one
// line, to the file that REPLAY_PROBE_LOG names; an input that begins with
// "abort" aborts, as a target does on a fault it finds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* log = std::getenv("REPLAY_PROBE_LOG");
  if (log != nullptr) {
    FILE* file = std::fopen(log, "ab");
    if (file != nullptr) {
      std::fwrite(data, 1, size, file);
      std::fputc('\n', file);
      std::fclose(file);
    }
  }
  if (size >= 5 && std::memcmp(data, "abort", 5) == 0) std::abort();
  return 0;
}
