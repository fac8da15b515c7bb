// Waiting for the driver thread to finish what it has been asked, so a
// stepped frame sees a read end in the same frame on any machine.

#include <gtest/gtest.h>

#include "core/files/nfl.h"
#include "core/files/nfl_records.h"
#include "core/files/nfl_test_support.h"

namespace {

using nfl_test::guarded_buffer;
using nfl_test::pattern;

class NflQuiet : public nfl_test::library_test {};

// Once quiet, a single nflUpdate reports every read, whatever their sizes
// (more than one 512 KB piece among them).
TEST_F(NflQuiet, OnceQuietTheNextUpdateReportsEveryRead) {
  start(params(1));
  const auto bytes = pattern(0x123456);
  const int32_t file = nfl_open_read(1, write_file("q", bytes).c_str());
  guarded_buffer big(bytes.size()), small(3000);
  const int32_t a = submit(file, big.data(), big.size, big.size);
  const int32_t b = submit(file, small.data(), 3000, 3000, 4096);
  ASSERT_TRUE(nfl_wait_until_quiet(10000));
  nflUpdate();
  EXPECT_EQ(status_of(a), nfl_status_done);
  EXPECT_EQ(status_of(b), nfl_status_done);
  EXPECT_TRUE(big.holds(bytes));
  EXPECT_TRUE(small.holds(bytes, 4096));
  EXPECT_TRUE(nfl_wait_until_quiet(0));  // nothing left to wait for
}

// A transfer that never completes ends the wait at its time-out, reported,
// instead of hanging the frame.
TEST_F(NflQuiet, AStuckTransferEndsTheWaitAtItsTimeOut) {
  start(params(1));
  const int32_t file = nfl_open_read(1, write_file("stuck", pattern(8192)).c_str());
  nfl_test::kc::hold_completions(true);
  guarded_buffer dest(8192);
  submit(file, dest.data(), 8192, 8192);
  EXPECT_FALSE(nfl_wait_until_quiet(30));
  EXPECT_TRUE(said("NFL: requests still busy after 30 ms"));
  nfl_test::kc::hold_completions(false);
  EXPECT_TRUE(nfl_wait_until_quiet(10000));
}

// Without the driver thread the reads move only inside nflUpdate: there is
// nothing to wait for.
TEST_F(NflQuiet, WithoutTheDriverThreadThereIsNothingToWaitFor) {
  start(params(0));
  const int32_t file = nfl_open_read(1, write_file("inline", pattern(4096)).c_str());
  guarded_buffer dest(4096);
  submit(file, dest.data(), 4096, 4096);
  EXPECT_TRUE(nfl_wait_until_quiet(0));
}

}  // namespace
