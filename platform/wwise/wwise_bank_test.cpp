// The bank file reader over hand-written bytes: a good bank of a tone, a
// music loop and a few samples, and each way a file can be bad.
#include "wwise/wwise_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

// Appends low byte first, the order the reader expects.
void put32(bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes in place without changing the size, so a spoiled field is met by its own
// check and not by the size check.
void set32(bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bank 0xB1 of three sounds: event 7, a 440 Hz square of 250 ms at gain
// 128; the music loop of state group 20 value 21, a 110 Hz sine of 2 s;
// event 8, three samples at 8000 Hz (1 ms, rounded up).
bytes good_bank() {
  bytes b = {'R', 'V', 'B', 'K', 1, 0, 0, 0, 0xB1, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0};
  // Each row is the seven 32-bit words of one sound. The sixth packs shape, gain and the reserved
  // half from the low byte up: 0x00008001 is shape 1, gain 0x80 = 128, reserved 0.
  const uint32_t table[3][7] = {
      {1, 7, 0, 250, 440, 0x00008001u, 0},
      {2, 20, 21, 2000, 110, 0x0000FF00u, 0},
      {1, 8, 0, 1, 8000, 0x0000FF05u, 6},
  };
  for (const auto& row : table)
    for (uint32_t w : row) put32(b, w);
  // Six bytes, matching both the header's sample byte count and the last row's, so the bank is 20
  // + 3 x 28 + 6 = 110 bytes long.
  for (uint8_t v : {0x10, 0x00, 0xF0, 0xFF, 0x00, 0x80}) b.push_back(v);
  return b;
}

constexpr size_t sound0 = 20;  // the first sound's offset
// Skips the header and two rows, giving 76. This is the one sound with samples, so the sample
// cases spoil it.
constexpr size_t sound2 = 20 + 2 * 28;

TEST(WwiseBank, AGoodBankReadsWhole) {
  const bytes b = good_bank();
  platform::sound_bank bank;
  std::string error;
  ASSERT_TRUE(platform::sound_bank_read(b.data(), b.size(), &bank, &error)) << error;
  EXPECT_EQ(bank.bank_id, 0xB1u);
  ASSERT_EQ(bank.sounds.size(), 3u);
  const platform::sound_bank_sound& tone = bank.sounds[0];
  EXPECT_EQ(tone.kind, platform::sound_bank_event);
  EXPECT_EQ(tone.id, 7u);
  EXPECT_EQ(tone.length_ms, 250u);
  EXPECT_EQ(tone.frequency, 440u);
  EXPECT_EQ(tone.shape, platform::sound_shape_square);
  EXPECT_EQ(tone.gain, 128);
  EXPECT_TRUE(tone.samples.empty());
  EXPECT_EQ(bank.sounds[1].kind, platform::sound_bank_music_loop);
  EXPECT_EQ(bank.sounds[1].id, 20u);
  EXPECT_EQ(bank.sounds[1].value, 21u);
  EXPECT_EQ(bank.sounds[2].shape, platform::sound_shape_samples);
  // The bytes 10 00, F0 FF and 00 80 cover a positive value, a small negative one and the lowest a
  // sample can hold, so a mistake in byte order or sign shows.
  EXPECT_EQ(bank.sounds[2].samples, (std::vector<int16_t>{0x0010, -16, -32768}));
  EXPECT_EQ(platform::sound_bank_samples_length_ms(8000, 8000), 1000u);
  // One sample over a full second must add a whole millisecond: (8001000 + 7999) / 8000 = 1001,
  // while exactly 8000 samples stay at 1000.
  EXPECT_EQ(platform::sound_bank_samples_length_ms(8001, 8000), 1001u);
}

// Each row makes one change to the good bank and names a part of the message it must produce.
// Since the reader stops at its first failure, a change has to pass all earlier checks to reach
// the one it is meant for. With 4 sample bytes, for example, the last sound still lasts 1 ms after
// rounding, so its length check passes and the two leftover bytes are found at the end.
TEST(WwiseBank, BadBanksAreRefusedWithWhatIsWrong) {
  struct row {
    const char* what;
    // A lambda that captures nothing converts to this plain function pointer, so a row's change
    // can depend only on the bytes it is given.
    void (*spoil)(bytes&);
    // Matched as a substring, so a row can pin the telling part of a message and leave the rest
    // free to change.
    const char* message;
  } rows[] = {
      {"empty", [](bytes& b) { b.clear(); }, "truncated: 0 bytes"},
      {"header cut", [](bytes& b) { b.resize(19); }, "shorter than the 20-byte header"},
      {"magic", [](bytes& b) { b[0] = 'X'; }, "not a sound bank"},
      {"version", [](bytes& b) { set32(b, 4, 2); }, "version 2"},
      {"too many", [](bytes& b) { set32(b, 12, 5000); }, "5000 sounds"},
      {"table cut", [](bytes& b) { b.resize(b.size() - 7); }, "truncated"},
      {"trailing", [](bytes& b) { b.push_back(0); }, "1 bytes past the end"},
      {"kind", [](bytes& b) { set32(b, sound0, 3); }, "sound 0: kind 3"},
      {"id 0", [](bytes& b) { set32(b, sound0 + 4, 0); }, "sound 0: id 0"},
      {"event value", [](bytes& b) { set32(b, sound0 + 8, 5); }, "an event's sound with a state value"},
      {"loop value", [](bytes& b) { set32(b, sound0 + 28 + 8, 0); }, "music loop without its state value"},
      {"length 0", [](bytes& b) { set32(b, sound0 + 12, 0); }, "length 0 ms outside"},
      {"length long", [](bytes& b) { set32(b, sound0 + 12, 60001); }, "length 60001 ms"},
      {"frequency", [](bytes& b) { set32(b, sound0 + 16, 19); }, "frequency 19 Hz"},
      {"shape", [](bytes& b) { b[sound0 + 20] = 6; }, "shape 6"},
      {"reserved", [](bytes& b) { b[sound0 + 22] = 1; }, "reserved bytes"},
      {"tone samples", [](bytes& b) { set32(b, sound0 + 24, 2); }, "a tone with 2 sample bytes"},
      {"odd samples", [](bytes& b) { set32(b, sound2 + 24, 5); }, "not whole 16-bit samples"},
      {"samples past", [](bytes& b) { set32(b, sound2 + 24, 8); }, "run past the 6 bytes"},
      {"samples unused", [](bytes& b) { set32(b, sound2 + 24, 4); }, "2 bytes of sample data that no sound uses"},
      {"rate", [](bytes& b) { set32(b, sound2 + 16, 7999); }, "sample rate 7999"},
      {"samples length", [](bytes& b) { set32(b, sound2 + 12, 2); }, "length 2 ms, where its samples last 1 ms"},
      {"repeat", [](bytes& b) { set32(b, sound2 + 4, 7); }, "sound 2: a second sound for event 0x00000007"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Built anew for every row so that one row's damage can't carry over into the next.
    bytes b = good_bank();
    r.spoil(b);
    platform::sound_bank bank;
    // A marker that differs from both the default 0 and the good bank's 0xB1, so any write to the
    // result would show.
    bank.bank_id = 99;
    std::string error;
    EXPECT_FALSE(platform::sound_bank_read(b.data(), b.size(), &bank, &error));
    EXPECT_NE(error.find(r.message), std::string::npos) << error;
    EXPECT_EQ(bank.bank_id, 99u);  // a refused bank leaves the result alone
  }
}

}  // namespace
