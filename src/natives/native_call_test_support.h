#pragma once
// For the tests of the game's script functions: one native of a list called
// by name over argument words pushed above a marker word, answering the
// words it leaves above the marker (its result).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "script/library/script_native_test_support.h"

// With an instance, the call is made on a thread of it (what the native
// makes for its caller is recorded there).
inline std::vector<uint32_t> call_listed_native(std::span<const script_core_native> natives, const char* name,
                                                std::span<const uint32_t> args, script_instance* instance = nullptr) {
  std::unique_ptr<script_library_function> native;
  for (const script_core_native& entry : natives)
    if (std::string(entry.name) == name) native.reset(entry.make(nullptr));
  EXPECT_NE(native, nullptr) << name;
  if (!native) return {};
  native_test_thread t;
  t.thread.instance = instance;
  t.word(0x5A5A5A5A);
  for (uint32_t w : args) t.word(w);
  EXPECT_TRUE(t.call(native.get()));
  std::vector<uint32_t> out = t.words();
  EXPECT_EQ(out.at(0), 0x5A5A5A5Au) << name;
  out.erase(out.begin());
  return out;
}

inline std::vector<uint32_t> call_listed_native(std::span<const script_core_native> natives, const char* name,
                                                std::initializer_list<uint32_t> args) {
  return call_listed_native(natives, name, std::span<const uint32_t>(args.begin(), args.size()));
}

// A result word read as a script num, and a text's address as a str word.
inline float word_float(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}
inline uint32_t text_word(const char* text) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)); }
