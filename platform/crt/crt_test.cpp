/*
 * Checks the replaced run-time functions against known values: the generator's sequence and its
 * per-thread state, the x87 word in both its forms, and the edge cases of the environment and
 * aligned-block calls. The x87 tests change the real control word, so they share a fixture that
 * puts it back.
 */
#include "crt/crt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The first eight results from state 1; other tests also use the first two on their own.
const int seed_one_draws[8] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};

std::vector<int> draws(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(rand());
  return v;
}

TEST(CrtRand, FreshThreadStartsFromSeedOne) {
  std::vector<int> got;
  // The test thread's state may have been moved on by earlier tests, so only a new thread can show
  // the starting seed.
  std::thread([&] { got = draws(8); }).join();
  EXPECT_EQ(got, std::vector<int>(seed_one_draws, seed_one_draws + 8));
}

TEST(CrtRand, SrandRestartsAndStdRandIsTheSame) {
  srand(1);
  EXPECT_EQ(draws(8), std::vector<int>(seed_one_draws, seed_one_draws + 8));
  std::srand(1);
  EXPECT_EQ(std::rand(), 41);
  EXPECT_EQ(RAND_MAX, 32767);
  srand(12345);
  for (int i = 0; i < 10000; ++i) {
    int r = rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, RAND_MAX);
  }
}

TEST(CrtRand, StateIsPerThread) {
  srand(1);
  rand();
  std::thread([] { draws(100); }).join();
  // 18467 is the second draw from seed 1, so the hundred draws on the other thread did not move
  // this one's state.
  EXPECT_EQ(rand(), 18467);
}

// Without the restore, a reduced precision or changed rounding would carry over into later tests
// on the same thread.
class CrtX87 : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = x87_get_control_word(); }
  void TearDown() override { x87_set_control_word(saved_); }
  uint16_t saved_ = 0;
};

TEST_F(CrtX87, ControlfpSetsPrecisionInTheRealWord) {
  struct row {
    unsigned int pc;
    uint16_t x87_bits;
  };
  for (row r : {row{_PC_24, 0x000}, row{_PC_53, 0x200}, row{_PC_64, 0x300}}) {
    unsigned int result = _controlfp(r.pc, _MCW_PC);
    EXPECT_EQ(result & _MCW_PC, r.pc);
    EXPECT_EQ(x87_get_control_word() & 0x300, r.x87_bits);
    EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, r.pc);  // mask 0 only reads
  }
  // Other fields are untouched by a precision change.
  uint16_t before = x87_get_control_word();
  _controlfp(_PC_53, _MCW_PC);
  EXPECT_EQ(x87_get_control_word() & ~0x300, before & ~0x300);
}

TEST_F(CrtX87, WordRoundTripsThroughTheAbstractForm) {
  // Rounding and masks map both ways.
  x87_set_control_word(0x037F);  // the host default: all masked, 64-bit, nearest
  // The infinity bit, 0x1000, is clear in 0x037F, so _IC_AFFINE is absent from the expected value.
  EXPECT_EQ(_controlfp(0, 0), _MCW_EM | _PC_64 | _RC_NEAR);
  _controlfp(_RC_CHOP, _MCW_RC);
  EXPECT_EQ(x87_get_control_word() & 0x0C00, 0x0C00);
  _controlfp(_RC_DOWN, _MCW_RC);
  EXPECT_EQ(x87_get_control_word() & 0x0C00, 0x0400);
  _controlfp(_MCW_EM & ~_EM_ZERODIVIDE, _MCW_EM);
  // All six masks are 0x3F; taking out zero-divide, 0x04, leaves 0x3B.
  EXPECT_EQ(x87_get_control_word() & 0x3F, 0x3B);
  EXPECT_EQ(_controlfp(0, 0) & _MCW_EM, _MCW_EM & ~_EM_ZERODIVIDE);
  x87_set_control_word(0x037F);
  // 0x007F differs from 0x037F only in the precision field, whose zero value means 24 bits.
  x87_set_control_word(0x007F);
  EXPECT_EQ(x87_get_control_word(), 0x007F);
  EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, _PC_24);
}

TEST_F(CrtX87, TwentyFourBitPrecisionRoundsX87Arithmetic) {
  _controlfp(_PC_24, _MCW_PC);
  // volatile keeps the compiler from working out the quotient itself, which would bypass the
  // control word.
  volatile long double one = 1.0L, three = 3.0L;
  long double third = one / three;  // x87 even under -mfpmath=sse
  // A float has a 24-bit significand, so the x87 quotient at that precision equals the float
  // quotient; at 64 bits it keeps more digits and differs.
  EXPECT_EQ(third, static_cast<long double>(1.0f / 3.0f));
  _controlfp(_PC_64, _MCW_PC);
  third = one / three;
  EXPECT_NE(third, static_cast<long double>(1.0f / 3.0f));
}

TEST(CrtEnvironment, PutenvSetsAndRemoves) {
  ASSERT_EQ(_putenv("RUVADE_CRT_TEST=C:\\game"), 0);
  ASSERT_NE(std::getenv("RUVADE_CRT_TEST"), nullptr);
  EXPECT_STREQ(std::getenv("RUVADE_CRT_TEST"), "C:\\game");
  ASSERT_EQ(_putenv("RUVADE_CRT_TEST="), 0);
  EXPECT_EQ(std::getenv("RUVADE_CRT_TEST"), nullptr);
  EXPECT_EQ(_putenv("no equals sign"), -1);
  EXPECT_EQ(_putenv("=value"), -1);
}

TEST(CrtAligned, AlignmentAndBadRequests) {
  for (size_t alignment : {1u, 8u, 128u, 4096u}) {
    void* p = _aligned_malloc(100, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    _aligned_free(p);
  }
  // 48 is a multiple of 16 but not a power of two.
  EXPECT_EQ(_aligned_malloc(100, 48), nullptr);
  EXPECT_EQ(_aligned_malloc(100, 0), nullptr);
  _aligned_free(nullptr);
}

}  // namespace
