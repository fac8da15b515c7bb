// Sound kit stand-in: the reader of its bank files.
#include "wwise/wwise_bank.h"

#include <cstdarg>
#include <cstdio>
#include <set>
#include <tuple>

namespace platform {

namespace {

// Assembles the value byte by byte, low byte first, so the result is the same on a host of either
// byte order and p needs no alignment. The bytes 0xB1, 0, 0, 0 give 0xB1. The caller must already
// know that four bytes are there.
uint32_t word_at(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The attribute makes the compiler check each call's arguments against its format, as it does for
// printf: the format is parameter 2 and its values start at 3.
bool fail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns false in every case so that a check can refuse the bank with a single return statement.
// A null error drops the text, and a message longer than 255 characters is cut to fit.
bool fail(std::string* error, const char* format, ...) {
  if (error != nullptr) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *error = text;
  }
  return false;
}

}  // namespace

// Adding rate - 1 before the division rounds up: 3 samples at 8000 Hz give (3000 + 7999) / 8000 =
// 1 ms, not 0. The product is formed in 64 bits because count x 1000 can exceed 32. A zero rate
// answers 0 instead of dividing by it.
uint32_t sound_bank_samples_length_ms(size_t count, uint32_t rate) {
  if (rate == 0) return 0;
  return static_cast<uint32_t>((uint64_t(count) * 1000 + rate - 1) / rate);
}

// Checks run from the outside in: header, then total size, then each sound, then the sample data
// as a whole. The first failure ends the read, so the order decides which message a file with
// several faults gets.
bool sound_bank_read(const uint8_t* data, size_t size, sound_bank* out, std::string* error) {
  if (data == nullptr || size < sound_bank_header_size)
    return fail(error, "truncated: %zu bytes, shorter than the %zu-byte header", data == nullptr ? 0 : size,
                sound_bank_header_size);
  const uint32_t magic = word_at(data);
  if (magic != sound_bank_magic) return fail(error, "not a sound bank (magic 0x%08x)", magic);
  const uint32_t version = word_at(data + 4);
  if (version != sound_bank_version)
    return fail(error, "version %u, where this kit reads version %u", version, sound_bank_version);
  const uint32_t bank_id = word_at(data + 8);
  const uint32_t count = word_at(data + 12);
  const uint32_t sample_bytes = word_at(data + 16);
  // Tested before the size, so an absurd count is reported as such and never reaches the reserve
  // below.
  if (count > sound_bank_max_sounds)
    return fail(error, "%u sounds, more than the %u a bank may hold", count, sound_bank_max_sounds);
  // Summed in 64 bits: 4096 sounds with the largest sample size come to 4295082003 bytes, which
  // would wrap in 32. Once size equals this sum, every table row read below lies inside the data.
  const uint64_t expected = uint64_t(sound_bank_header_size) + uint64_t(count) * sound_bank_sound_size + sample_bytes;
  if (size < expected)
    return fail(error, "truncated: %zu bytes of the %llu its table and samples need", size,
                static_cast<unsigned long long>(expected));
  if (size > expected)
    return fail(error, "%llu bytes past the end its table and samples give",
                static_cast<unsigned long long>(size - expected));

  sound_bank bank;
  bank.bank_id = bank_id;
  bank.sounds.reserve(count);
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> keys;
  const uint8_t* samples = data + sound_bank_header_size + size_t(count) * sound_bank_sound_size;
  // Advances past each sound's samples in table order. The table stores no offsets, so this
  // running total is the only thing that locates them.
  uint64_t samples_used = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = data + sound_bank_header_size + size_t(i) * sound_bank_sound_size;
    sound_bank_sound s;
    s.kind = word_at(p);
    s.id = word_at(p + 4);
    s.value = word_at(p + 8);
    s.length_ms = word_at(p + 12);
    s.frequency = word_at(p + 16);
    s.shape = p[20];
    s.gain = p[21];
    const uint32_t reserved = uint32_t(p[22]) | uint32_t(p[23]) << 8;
    const uint32_t bytes = word_at(p + 24);
    if (s.kind != sound_bank_event && s.kind != sound_bank_music_loop)
      return fail(error, "sound %u: kind %u is neither an event (1) nor a music loop (2)", i, s.kind);
    if (s.id == 0) return fail(error, "sound %u: id 0", i);
    if (s.kind == sound_bank_event && s.value != 0)
      return fail(error, "sound %u: an event's sound with a state value (0x%08x)", i, s.value);
    if (s.kind == sound_bank_music_loop && s.value == 0)
      return fail(error, "sound %u: a music loop without its state value", i);
    if (s.shape > sound_shape_samples) return fail(error, "sound %u: shape %u is unknown", i, s.shape);
    if (reserved != 0) return fail(error, "sound %u: reserved bytes 0x%04x are not zero", i, reserved);
    if (s.shape == sound_shape_samples) {
      if (s.frequency < 8000 || s.frequency > 48000)
        return fail(error, "sound %u: sample rate %u outside 8000 to 48000", i, s.frequency);
      if (bytes < 2 || bytes % 2 != 0)
        return fail(error, "sound %u: %u sample bytes, not whole 16-bit samples", i, bytes);
      // Must come before the copy, as it is what keeps the sample pointer inside the data.
      if (samples_used + bytes > sample_bytes)
        return fail(error, "sound %u: its samples run past the %u bytes of sample data", i, sample_bytes);
      s.samples.resize(bytes / 2);
      for (size_t k = 0; k < s.samples.size(); ++k) {
        const uint8_t* q = samples + samples_used + 2 * k;
        // Going through uint16_t joins the two bytes first and then reinterprets the sign: F0 FF
        // becomes 0xFFF0, which is -16.
        s.samples[k] = static_cast<int16_t>(uint16_t(q[0]) | uint16_t(q[1]) << 8);
      }
      samples_used += bytes;
      const uint32_t length = sound_bank_samples_length_ms(s.samples.size(), s.frequency);
      if (s.length_ms != length)
        return fail(error, "sound %u: length %u ms, where its samples last %u ms", i, s.length_ms, length);
    } else {
      if (s.frequency < 20 || s.frequency > 20000)
        return fail(error, "sound %u: frequency %u Hz outside 20 to 20000", i, s.frequency);
      if (bytes != 0) return fail(error, "sound %u: a tone with %u sample bytes", i, bytes);
    }
    // Applies to tones and samples alike. At 8000 Hz a sound may hold 480000 samples; one more
    // rounds up to 60001 ms and is refused.
    if (s.length_ms < 1 || s.length_ms > 60000)
      return fail(error, "sound %u: length %u ms outside 1 to 60000", i, s.length_ms);
    // The key includes the value, so one state group may have several loops as long as each
    // answers a different state.
    if (!keys.insert({s.kind, s.id, s.value}).second)
      return fail(error, "sound %u: a second sound for %s 0x%08x", i,
                  s.kind == sound_bank_event ? "event" : "state group", s.id);
    bank.sounds.push_back(std::move(s));
  }
  if (samples_used != sample_bytes)
    return fail(error, "%llu bytes of sample data that no sound uses",
                static_cast<unsigned long long>(sample_bytes - samples_used));
  // Written only after every check has passed, so a refused file leaves the caller's bank as it
  // was. A null out just validates.
  if (out != nullptr) *out = std::move(bank);
  return true;
}

}  // namespace platform
