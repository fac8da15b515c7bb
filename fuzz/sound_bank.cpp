// Sound bank files of the sound kit: the input is a bank file as a load
// reads it. A bank the reader takes holds only what its format allows (the
// kinds, ids, lengths, pitches and shapes in range, a sound of samples
// exactly as long as its samples, no key twice); anything else is refused
// with a reason.
#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include "fuzz_support.h"
#include "wwise/wwise_bank.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  platform::sound_bank bank;
  std::string why;
  if (!platform::sound_bank_read(buf.data(), buf.size(), &bank, &why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  if (bank.sounds.size() > platform::sound_bank_max_sounds) __builtin_trap();
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> keys;
  for (const platform::sound_bank_sound& s : bank.sounds) {
    if (s.kind != platform::sound_bank_event && s.kind != platform::sound_bank_music_loop) __builtin_trap();
    if (s.id == 0 || (s.kind == platform::sound_bank_music_loop) == (s.value == 0)) __builtin_trap();
    if (s.length_ms < 1 || s.length_ms > 60000 || s.shape > platform::sound_shape_samples) __builtin_trap();
    if (s.shape == platform::sound_shape_samples) {
      if (s.samples.empty() || s.length_ms != platform::sound_bank_samples_length_ms(s.samples.size(), s.frequency))
        __builtin_trap();
    } else if (!s.samples.empty()) {
      __builtin_trap();
    }
    if (!keys.insert({s.kind, s.id, s.value}).second) __builtin_trap();
  }
  return 0;
}
