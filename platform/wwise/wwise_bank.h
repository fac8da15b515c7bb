// The kit stand-in's sound bank file: the sounds a bank brings for the kit
// to play. Little-endian throughout; the writer is
// tools/fixtures/sound/sound_bank_writer.h.
//
//   header, 20 bytes:
//     magic         u32  "RVBK" (0x4B425652)
//     version       u32  1
//     bank id       u32  the id the game loads the bank by (the hash of its name)
//     sound count   u32  at most 4096
//     sample bytes  u32  the bytes of sample data after the table
//   the sounds, 28 bytes each:
//     kind          u32  1: an event's sound, played once when the event is posted
//                        2: a music loop, playing while a state group holds a value
//     id            u32  the event id, or the state group id (never 0)
//     value         u32  the state value id (kind 2, never 0); 0 for an event
//     length ms     u32  one play (a loop's period), 1 to 60000
//     frequency     u32  a tone's pitch in Hz (20 to 20000), or the sample
//                        rate of a sound of samples (8000 to 48000)
//     shape         u8   0 sine, 1 square, 2 triangle, 3 saw, 4 noise, 5 samples
//     gain          u8   0 to 255 (255 full scale)
//     reserved      u16  0
//     sample bytes  u32  shape 5: its signed 16-bit mono samples (an even count
//                        of bytes, at least 2), taken from the sample data in
//                        table order; 0 for a tone
//   the sample data.
// A sound of samples lasts as long as its samples: length ms is their count
// x 1000 / rate, rounded up. No two sounds of a bank have the same kind, id
// and value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t sound_bank_magic = 0x4B425652;  // "RVBK"
constexpr uint32_t sound_bank_version = 1;
constexpr size_t sound_bank_header_size = 20;
constexpr size_t sound_bank_sound_size = 28;
constexpr uint32_t sound_bank_max_sounds = 4096;

enum sound_bank_kind : uint32_t {
  sound_bank_event = 1,
  sound_bank_music_loop = 2,
};

enum sound_bank_shape : uint8_t {
  sound_shape_sine = 0,
  sound_shape_square = 1,
  sound_shape_triangle = 2,
  sound_shape_saw = 3,
  sound_shape_noise = 4,
  sound_shape_samples = 5,
};

struct sound_bank_sound {
  uint32_t kind = sound_bank_event;
  uint32_t id = 0;
  uint32_t value = 0;
  uint32_t length_ms = 0;
  uint32_t frequency = 0;
  uint8_t shape = sound_shape_sine;
  uint8_t gain = 255;
  std::vector<int16_t> samples;  // shape 5 only
};

struct sound_bank {
  uint32_t bank_id = 0;
  std::vector<sound_bank_sound> sounds;
};

// The length a sound of `count` samples at `rate` has: count x 1000 / rate,
// rounded up.
uint32_t sound_bank_samples_length_ms(size_t count, uint32_t rate);

// Reads and checks a whole bank file. False, with what is wrong in *error
// (one line, no newline), when the bytes are not a sound bank of this
// version: too short, another magic or version, a size that disagrees with
// its table, a sound out of range, two sounds of one key.
bool sound_bank_read(const uint8_t* data, size_t size, sound_bank* out, std::string* error);

}  // namespace platform
