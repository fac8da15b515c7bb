/*
 * Drives the file library through its public calls against a simulated Win32 device whose faults
 * and held completions the tests control. A test starts the library, opens a file, submits
 * requests and pumps nflUpdate until the expected report arrives, then checks the bytes, the
 * driver state and the records. In thread mode 0 the reads advance inside nflUpdate, so single
 * steps can be observed; the thread mode 1 tests leave that work to the driver thread. The library
 * state and the driver are globals shared by the tests, so each run has to be stopped before the
 * next one starts.
 */
#include "core/files/nfl.h"

#include <gtest/gtest.h>

#include "core/files/nfl_records.h"
#include "core/files/nfl_test_support.h"

namespace {

using nfl_test::guarded_buffer;
using nfl_test::kc::hold_completions;
using nfl_test::pattern;

// Starts the library in thread mode 0 for each test, so a request moves only when the test calls
// nflUpdate or pumps it, and its state between two updates is predictable.
class NflReads : public nfl_test::library_test {
 protected:
  void SetUp() override {
    library_test::SetUp();
    start(params(0));
  }
  // The driver is a program-wide object; the tests look into it to see its state and who owns its
  // staging buffers.
  nfl_driver& driver() { return nfd_win32_driver; }
};

struct read_case {
  uint32_t file_size;
  uint32_t offset;
  uint32_t read_size;
};

// Sizes around the 2048-byte sector and the 512 KB piece: the device is asked
// for whole sectors and moves up to a sector more than wanted, but only the
// wanted bytes reach the destination.
TEST_F(NflReads, ReadsDeliverExactlyTheWantedBytes) {
  // 4000 bytes at offset 2048 need two sectors, 4096 bytes, so 96 surplus bytes must stay out of
  // the destination. 0x80001 bytes need a second piece for a single byte, and 1500123 bytes take
  // three: two of 524288 and a last one of 451547.
  const read_case cases[] = {
      {5000, 0, 1},          {2047, 0, 2047},       {3000, 0, 3000},       {10000, 2048, 4000},
      {0x80000, 0, 0x80000}, {0x80001, 0, 0x80001}, {0x80000 + 4096, 0, 0x80000 + 100},
      {1500123, 4096, 1300000}, {1500123, 0, 1500123},
  };
  // The device counts the unbuffered transfers it refuses. The count must not move over the whole
  // loop, which shows that sizes, offsets and buffer addresses all met its alignment rules even
  // where the request itself did not.
  const uint64_t refusals = nfl_test::kc::unbuffered_refusals();
  int n = 0;
  for (const read_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "file " << c.file_size << " offset " << c.offset << " read " << c.read_size);
    const auto bytes = pattern(c.file_size, c.file_size);
    const int32_t file = nfl_open_read(nfl_driver_mask_pc, write_file("f" + std::to_string(n++), bytes).c_str());
    ASSERT_GE(file, 0);
    guarded_buffer dest(c.read_size);
    const int32_t r = submit(file, dest.data(), c.read_size, c.read_size, c.offset);
    ASSERT_GE(r, 0);
    ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
    EXPECT_TRUE(dest.holds(bytes, c.offset));
    EXPECT_TRUE(dest.guard_intact());
    // The request has been reported done, so nothing is pending on the file and its device handle
    // goes at once; the count of open handles after the loop relies on it.
    nfl_close(file);
  }
  EXPECT_EQ(nfl_test::kc::unbuffered_refusals(), refusals);
  EXPECT_EQ(nfl_test::kc::open_handles("file"), 0u);
}

// The device performs a read with nothing ahead of it as it starts, so its
// completion is queued to the driving thread at once: the same update runs
// it and deals with the piece, and the next one reports the request.
TEST_F(NflReads, AReadTheDeviceFinishesAtItsStartCompletesWithinOneUpdate) {
  const auto bytes = pattern(6000, 9);
  const int32_t file = nfl_open_read(1, write_file("quick", bytes).c_str());
  guarded_buffer dest(6000);
  const int32_t r = submit(file, dest.data(), 6000, 6000);
  nflUpdate();
  // The record can be read here because its report is still to come. Once a request is reported
  // done its record is released and the handle no longer finds it.
  EXPECT_EQ(nfl_request_of(r)->state, nfl_request_completed);
  EXPECT_EQ(driver().state, nfl_driver_idle);
  // -1 means that no report has arrived for the request.
  EXPECT_EQ(status_of(r), -1);
  nflUpdate();
  EXPECT_EQ(status_of(r), nfl_status_done);
  EXPECT_TRUE(dest.holds(bytes));

  // A transfer whose completion is held back stays in flight through the
  // update, and completes at the first update after it arrives.
  hold_completions(true);
  // A second buffer, because the first already holds the same bytes and could not show whether
  // this transfer delivered anything.
  guarded_buffer again(6000);
  const int32_t held = submit(file, again.data(), 6000, 6000);
  nflUpdate();
  EXPECT_EQ(nfl_request_of(held)->state, nfl_request_reading);
  EXPECT_EQ(driver().state, nfl_driver_in_flight);
  // Letting go only queues the completion; the driving thread still has to poll in an update
  // before the request moves on.
  hold_completions(false);
  nflUpdate();
  EXPECT_EQ(nfl_request_of(held)->state, nfl_request_completed);
  nflUpdate();
  EXPECT_EQ(status_of(held), nfl_status_done);
  EXPECT_TRUE(again.holds(bytes));
}

// The driving thread polls the device only while a transfer is in flight:
// after the completion has run a poll finds nothing, and its zero-length
// sleep would only give the thread's processor away.
TEST_F(NflReads, UpdatesPollTheDeviceOnlyWhileATransferIsInFlight) {
  // Four full pieces and one of 1000 bytes: five transfers, so a poll made after any of the
  // completions would show in the yield count.
  const auto bytes = pattern(4 * 0x80000 + 1000, 4);
  const int32_t file = nfl_open_read(1, write_file("pieces", bytes).c_str());
  guarded_buffer dest(bytes.size());
  const size_t yields = nfl_test::kc::zero_sleep_yields();
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  const int32_t r = submit(file, dest.data(), size, size);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_TRUE(dest.holds(bytes));
  EXPECT_EQ(nfl_test::kc::zero_sleep_yields(), yields);
}

TEST_F(NflReads, ARequestOfNoBytesCompletesWithoutTheDevice) {
  const std::string path = write_file("zero", pattern(4096));
  const int32_t file = nfl_open_read(1, path.c_str());
  // Had the device been asked, this refusal would fail the request.
  nfl_test::kc::refuse_next_transfer(path, ERROR_READ_FAULT);
  uint8_t dest[4] = {7, 7, 7, 7};
  // With no bytes to read the request still goes through the normal report, but the destination
  // keeps its 7s and no transfer is started.
  const int32_t r = submit(file, dest, 0, 0);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done));
  EXPECT_EQ(dest[0], 7);
  EXPECT_EQ(nfl_test::kc::pending_transfers(), 0u);
  // The refusal is still armed for the next real read.
  const int32_t next = submit(file, dest, 4, 4);
  ASSERT_TRUE(pump_until_reported(next, nfl_status_failed));
  // 30 is ERROR_READ_FAULT, the refusal armed before the empty request, so that request did not
  // use it up.
  EXPECT_TRUE(said("NFL: windows file error 30"));
}

TEST_F(NflReads, AReadRefusedAtTheEndOfTheFileIsRetriedWithTheRest) {
  const auto bytes = pattern(5000);
  const std::string path = write_file("eof", bytes);
  const int32_t file = nfl_open_read(1, path.c_str());
  // The 5000 bytes are asked for as three whole sectors, 6144 bytes, which runs past the end of
  // the file. A device may refuse such a read with the end-of-file error although the wanted bytes
  // exist, so this error leads to another attempt and not to a failure.
  nfl_test::kc::refuse_next_transfer(path, ERROR_HANDLE_EOF);
  guarded_buffer dest(5000);
  const int32_t r = submit(file, dest.data(), 5000, 5000);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_TRUE(dest.holds(bytes));
  EXPECT_TRUE(dest.guard_intact());
  // The end-of-file refusal is an expected answer and is not reported as a device error.
  EXPECT_FALSE(said("windows file error"));
}

// A file that ends before the request does is not a success: the request fails.
TEST_F(NflReads, AReadPastTheEndOfTheFileFails) {
  // Both requests want 8192 bytes. With 4096 in the file the rest starts on a sector boundary and
  // reads nothing. With 5000 the rest would start at 5000, which is 904 bytes into a sector, and
  // the unbuffered read is refused with 87, ERROR_INVALID_PARAMETER.
  const struct {
    uint32_t file_size;
    const char* message;
  } cases[] = {
      {4096, "bytes short"},                   // the second piece finds nothing left
      {5000, "NFL: windows file error 87"},    // the rest starts off a sector boundary
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_size);
    const int32_t file = nfl_open_read(1, write_file("short" + std::to_string(c.file_size), pattern(c.file_size)).c_str());
    guarded_buffer dest(8192);
    const int32_t r = submit(file, dest.data(), 8192, 8192);
    ASSERT_TRUE(pump_until_reported(r, nfl_status_failed));
    EXPECT_TRUE(said(c.message)) << all_messages();
    EXPECT_TRUE(dest.guard_intact());
    // A failed request keeps its record until the caller cancels it, and then gives a second
    // report, cancelled. Waiting for that report leaves the file without requests when it is
    // closed.
    nfl_cancel(r);
    ASSERT_TRUE(pump_until_reported(r, nfl_status_cancelled));
    nfl_close(file);
  }
}

TEST_F(NflReads, ADeviceErrorFailsTheRequestAndHoldsTheDriverUntilItIsCancelled) {
  const auto bytes = pattern(6000);
  const std::string path = write_file("fault", bytes);
  const int32_t file = nfl_open_read(1, path.c_str());
  // This fault lets the transfer start and makes its completion carry the error, unlike
  // refuse_next_transfer, which turns the transfer down at its start. The difference decides
  // whether the driver is held.
  nfl_test::kc::fail_next_read(path, ERROR_READ_FAULT);
  guarded_buffer a(6000), b(6000);
  // Priority 5 against the default makes this request run first and so meet the armed fault.
  const int32_t first = submit(file, a.data(), 6000, 6000, 0, 5);
  const int32_t second = submit(file, b.data(), 6000, 6000);
  ASSERT_TRUE(pump_until_reported(first, nfl_status_failed));
  // The status is 2 after a device error, 1 while a transfer is in flight and 0 when the driver is
  // idle.
  EXPECT_EQ(nfl_driver_status(nullptr), 2);
  for (int i = 0; i < 20; ++i) nflUpdate();
  EXPECT_EQ(status_of(second), -1);  // the driver waits for the failed request to go
  EXPECT_EQ(done_.size(), 1u);       // and the failure is reported once
  // Cancelling the failed request is what frees the driver; without it the second request would go
  // on waiting.
  nfl_cancel(first);
  ASSERT_TRUE(pump_until_reported(first, nfl_status_cancelled));
  ASSERT_TRUE(pump_until_reported(second, nfl_status_done));
  EXPECT_TRUE(b.holds(bytes));
  EXPECT_EQ(nfl_driver_status(nullptr), 0);
}

TEST_F(NflReads, ARefusedTransferFailsTheRequestAndLeavesTheDriverFree) {
  const auto bytes = pattern(3000);
  const std::string path = write_file("refused", bytes);
  const int32_t file = nfl_open_read(1, path.c_str());
  nfl_test::kc::refuse_next_transfer(path, ERROR_ACCESS_DENIED);
  guarded_buffer a(3000), b(3000), c(3000);
  const int32_t first = submit(file, a.data(), 3000, 3000, 0, 5);
  ASSERT_TRUE(pump_until_reported(first, nfl_status_failed));
  EXPECT_TRUE(said("NFL: windows file error 5"));
  // Neither the driver nor a staging buffer stays with the failed request.
  const int32_t second = submit(file, b.data(), 3000, 3000);
  // One refusal is armed while two requests are waiting, so one of them fails and the other is
  // done. The sum of the two statuses accepts either order.
  nfl_test::kc::refuse_next_transfer(path, ERROR_ACCESS_DENIED);
  const int32_t third = submit(file, c.data(), 3000, 3000);
  ASSERT_TRUE(pump_until([&] { return status_of(second) >= 0 && status_of(third) >= 0; }));
  EXPECT_EQ(status_of(second) + status_of(third), nfl_status_failed + nfl_status_done);
  // Two failed requests still hold their records here, uncancelled, and the driver must serve a
  // new one all the same.
  const int32_t fourth = submit(file, c.data(), 3000, 3000);
  ASSERT_TRUE(pump_until_reported(fourth, nfl_status_done));
  EXPECT_TRUE(c.holds(bytes));
}

TEST_F(NflReads, CancellingATransferInFlightPassesThroughCancelIssuedAndCancelled) {
  // 0x90000 bytes are more than one 512 KB piece, so the cancel arrives with part of the request
  // not even started.
  const std::string path = write_file("cancel", pattern(0x90000));
  const int32_t file = nfl_open_read(1, path.c_str());
  hold_completions(true);
  guarded_buffer dest(0x90000);
  const int32_t r = submit(file, dest.data(), 0x90000, 0x90000);
  ASSERT_TRUE(pump_until([] { return nfl_test::kc::held_completions() == 1; }));
  EXPECT_EQ(driver().state, nfl_driver_in_flight);
  EXPECT_EQ(nfl_driver_status(nullptr), 1);
  nfl_cancel(r);
  // The first update after the cancel asks the device to stop and the second sees the transfer
  // ended. Completions stay held throughout, so it is the cancel, not a normal end of the read,
  // that brings the driver back to idle.
  nflUpdate();
  EXPECT_EQ(driver().state, nfl_driver_cancel_issued);
  nflUpdate();
  EXPECT_EQ(driver().state, nfl_driver_idle);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_cancelled));
  // The device writes into a staging buffer, and the destination is filled from there only after a
  // transfer succeeds, so it still has its guard fill.
  EXPECT_EQ(dest.bytes[1], guarded_buffer::guard);  // nothing was copied
  for (const nfl_staging_buffer& b : driver().buffers) EXPECT_EQ(b.owner, -1);
}

// A failure that arrives after the request was cancelled ends it cancelled:
// the caller has let go of it and would never cancel it again.
TEST_F(NflReads, AFailureAfterTheCancelEndsTheRequestCancelled) {
  const auto bytes = pattern(4096);
  const std::string path = write_file("late_fault", bytes);
  const int32_t file = nfl_open_read(1, path.c_str());
  nfl_test::kc::fail_next_read(path, ERROR_READ_FAULT);
  // Holding the completion fixes the order: the read has already failed on the device, but the
  // library learns of it only after the cancel.
  hold_completions(true);
  guarded_buffer dest(4096);
  const int32_t r = submit(file, dest.data(), 4096, 4096);
  ASSERT_TRUE(pump_until([] { return nfl_test::kc::held_completions() == 1; }));
  nfl_cancel(r);
  hold_completions(false);  // the failed completion is now queued for the next poll
  ASSERT_TRUE(pump_until_reported(r, nfl_status_cancelled));
  EXPECT_FALSE(reported(r, nfl_status_failed));
  // Unlike a failure met before the cancel, this one must leave the driver free with no further
  // call from the caller.
  const int32_t next = submit(file, dest.data(), 4096, 4096);
  ASSERT_TRUE(pump_until_reported(next, nfl_status_done));
  EXPECT_TRUE(dest.holds(bytes));
}

TEST_F(NflReads, CancellingWaitingAndCompletedRequests) {
  const auto bytes = pattern(2048);
  const int32_t file = nfl_open_read(1, write_file("c", bytes).c_str());
  guarded_buffer dest(2048);
  const int32_t waiting = submit(file, dest.data(), 2048, 2048);
  // No update has run since the submission, so the request is still waiting and goes without
  // touching the device or the destination.
  nfl_cancel(waiting);
  ASSERT_TRUE(pump_until_reported(waiting, nfl_status_cancelled));
  EXPECT_EQ(dest.bytes[1], guarded_buffer::guard);

  const int32_t r = submit(file, dest.data(), 2048, 2048);
  // Stops in the gap between completion and report: one update completes the request and the next
  // reports it. The null check covers a record that has already been released.
  ASSERT_TRUE(pump_until([&] {
    const nfl_request* rec = nfl_request_of(r);
    return rec != nullptr && rec->state == nfl_request_completed;
  }));
  nfl_cancel(r);  // too late: every byte is there
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done));
  EXPECT_FALSE(reported(r, nfl_status_cancelled));
  nfl_cancel(r);  // a released handle is ignored
  nfl_cancel(-1);
}

TEST_F(NflReads, HigherPriorityFirstAndEqualPrioritiesInSubmissionOrder) {
  const int32_t file = nfl_open_read(1, write_file("p", pattern(8192)).c_str());
  guarded_buffer a(2048), b(2048), c(2048), d(2048);
  // All four are submitted before the first update, so the scheduler chooses among all of them.
  // The third one submitted has priority 5 and overtakes the two before it; the rest keep their
  // order.
  const int32_t low_first = submit(file, a.data(), 2048, 2048, 0, 1);
  const int32_t low_second = submit(file, b.data(), 2048, 2048, 2048, 1);
  const int32_t high = submit(file, c.data(), 2048, 2048, 4096, 5);
  const int32_t low_third = submit(file, d.data(), 2048, 2048, 6144, 1);
  ASSERT_TRUE(pump_until([&] { return done_.size() == 4; }));
  ASSERT_EQ(done_.size(), 4u);
  EXPECT_EQ(done_[0].request, high);
  EXPECT_EQ(done_[1].request, low_first);
  EXPECT_EQ(done_[2].request, low_second);
  EXPECT_EQ(done_[3].request, low_third);
}

TEST_F(NflReads, StaleRequestAndFileHandlesAreRefused) {
  const auto bytes = pattern(2048);
  const std::string path = write_file("h", bytes);
  const int32_t file = nfl_open_read(1, path.c_str());
  guarded_buffer dest(2048);
  const int32_t old_request = submit(file, dest.data(), 2048, 2048);
  ASSERT_TRUE(pump_until_reported(old_request, nfl_status_done));
  // The released record is taken again, under a new generation.
  int32_t again = -1;
  // The pool has 16 records, so the mask is 0x1F and the low five bits are the index. A released
  // record goes to the back of the free list: the other 15 are taken first and the sixteenth
  // submission gets the old index. No update runs in the loop, so no record comes back meanwhile.
  for (int i = 0; i < 16 && ((again = submit(file, dest.data(), 2048, 2048)) & 0x1F) != (old_request & 0x1F); ++i) {
  }
  ASSERT_EQ(again & 0x1F, old_request & 0x1F);
  EXPECT_NE(again, old_request);
  nfl_cancel(old_request);  // must not touch the new request
  ASSERT_TRUE(pump_until_reported(again, nfl_status_done));

  // The first request and the 16 of the loop make 17 reports. The file must have no requests left,
  // or closing it would keep its record alive until they had gone.
  ASSERT_TRUE(pump_until([&] { return done_.size() == 17; }));
  nfl_close(file);
  EXPECT_EQ(nfl_file_of(file), nullptr);
  int32_t reopened = -1;
  // The same walk round the file pool, which also has 16 records: 15 other records are opened
  // before the closed one comes up again.
  for (int i = 0; i < 16 && ((reopened = nfl_open_read(1, path.c_str())) & 0x1F) != (file & 0x1F); ++i) {
  }
  ASSERT_EQ(reopened & 0x1F, file & 0x1F);
  EXPECT_NE(reopened, file);
  EXPECT_EQ(submit(file, dest.data(), 2048, 2048), -1);
  // The low five bits of 12345 are 25, an index past the 16 records.
  EXPECT_EQ(submit(12345, dest.data(), 2048, 2048), -1);
  nflCloseFile(file, true);  // ignored
  EXPECT_NE(nfl_file_of(reopened), nullptr);
}

TEST_F(NflReads, ClosingAFileWithRequestsInFlightReleasesItWhenTheyHaveGone) {
  const size_t files_before = nfl_test::kc::open_handles("file");
  const int32_t file = nfl_open_read(1, write_file("close", pattern(0x100000)).c_str());
  EXPECT_EQ(nfl_test::kc::open_handles("file"), files_before + 1);
  hold_completions(true);
  guarded_buffer a(0x80000), b(0x80000);
  const int32_t first = submit(file, a.data(), 0x80000, 0x80000);
  const int32_t second = submit(file, b.data(), 0x80000, 0x80000, 0x80000);
  // The driver has one transfer in flight at a time, so one completion is held while the second
  // request is still waiting; the close has to deal with both kinds.
  ASSERT_TRUE(pump_until([] { return nfl_test::kc::held_completions() == 1; }));
  nfl_close(file);
  const nfl_file* record = nfl_file_of(file);
  ASSERT_NE(record, nullptr);
  // The record outlives the close because the device may still be using the file. It counts the
  // two cancelled requests, and the last of them to go releases the record and the device handle.
  EXPECT_TRUE(record->mode & nfl_mode_close_when_done);
  EXPECT_EQ(record->pending, 2u);
  ASSERT_TRUE(pump_until([&] { return done_.size() == 2; }));
  EXPECT_TRUE(reported(first, nfl_status_cancelled));
  EXPECT_TRUE(reported(second, nfl_status_cancelled));
  // The record pointer taken above must not be used from here on; the handle is looked up afresh.
  EXPECT_EQ(nfl_file_of(file), nullptr);
  EXPECT_EQ(nfl_test::kc::open_handles("file"), files_before);
}

TEST_F(NflReads, ClosingWithoutTheCancelFlagReleasesTheFileAtOnce) {
  const int32_t file = nfl_open_read(1, write_file("close2", pattern(4096)).c_str());
  guarded_buffer dest(4096);
  const int32_t r = submit(file, dest.data(), 4096, 4096);
  nflCloseFile(file, false);
  EXPECT_EQ(nfl_file_of(file), nullptr);
  // The close did not cancel the request. Its file handle no longer finds a record, and the next
  // pass ends it as cancelled, so the caller still gets a report.
  ASSERT_TRUE(pump_until_reported(r, nfl_status_cancelled));
}

TEST_F(NflReads, DeferredFilesOpenWithTheirFirstRequest) {
  const auto bytes = pattern(3000);
  const size_t files_before = nfl_test::kc::open_handles("file");
  const int32_t later = nfl_open(nfl_driver_mask_pc, write_file("deferred", bytes).c_str(),
                                 nfl_mode_read | nfl_mode_deferred, nullptr);
  ASSERT_GE(later, 0);
  EXPECT_EQ(nfl_test::kc::open_handles("file"), files_before);
  // A deferred open only stores the path and the mask. The first request opens the file on the
  // device, and from then on the record holds its real size and the single bit that worked.
  EXPECT_EQ(nfl_file_of(later)->driver_bit, nfl_driver_mask_pc);  // the whole mask until opened
  guarded_buffer dest(3000);
  const int32_t r = submit(later, dest.data(), 3000, 3000);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done));
  EXPECT_TRUE(dest.holds(bytes));
  EXPECT_EQ(nfl_file_of(later)->size, 3000u);
  EXPECT_EQ(nfl_file_of(later)->driver_bit, 1u);

  const int32_t missing =
      nfl_open(nfl_driver_mask_pc, (folder_ + "/missing").c_str(), nfl_mode_read | nfl_mode_deferred, nullptr);
  // The open succeeds since the disk has not been looked at. The missing file shows with the first
  // request, which is reported cancelled and not failed, so no further cancel is needed to release
  // it.
  ASSERT_GE(missing, 0);
  const int32_t lost = submit(missing, dest.data(), 3000, 3000);
  ASSERT_TRUE(pump_until_reported(lost, nfl_status_cancelled));
}

TEST_F(NflReads, OpeningFailsForMissingFilesRefusedBitsLongPathsAndAFullPool) {
  const std::string path = write_file("o", pattern(100));
  uint32_t size = 0;
  EXPECT_GE(nfl_open(1, path.c_str(), nfl_mode_read, &size), 0);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(nfl_open(1, (folder_ + "/missing").c_str(), nfl_mode_read, nullptr), -1);
  nfl_test::kc::fail_open(path, ERROR_ACCESS_DENIED);
  // The whole mask is given, so each of its bits is tried and refused before the open fails.
  EXPECT_EQ(nfl_open(nfl_driver_mask_pc, path.c_str(), nfl_mode_read, nullptr), -1);
  nfl_test::kc::clear_file_faults();
  EXPECT_EQ(nfl_open(0x4, path.c_str(), nfl_mode_read, nullptr), -1);  // no driver takes bit 2
  EXPECT_EQ(nfl_open(0, path.c_str(), nfl_mode_read, nullptr), -1);
  const std::string long_path = folder_ + "/" + std::string(300, 'x');
  // The file record has room for 256 characters of path. Deferring the open keeps the disk out of
  // it: the length alone causes the refusal.
  EXPECT_EQ(nfl_open(1, long_path.c_str(), nfl_mode_read | nfl_mode_deferred, nullptr), -1);
  EXPECT_TRUE(said("refused"));
  // 16 file records: one is taken above.
  int opened = 1;
  while (nfl_open(1, path.c_str(), nfl_mode_read, nullptr) >= 0) ++opened;
  // The total reaches 16 only if each failed open above gave its record back.
  EXPECT_EQ(opened, 16);
}

TEST_F(NflReads, SubmittingFailsWithoutAFreeRequestRecord) {
  const int32_t file = nfl_open_read(1, write_file("full", pattern(2048)).c_str());
  guarded_buffer dest(2048);
  int taken = 0;
  while (submit(file, dest.data(), 2048, 2048) >= 0) ++taken;
  // No update runs between the submissions, so none of the 16 request records is released.
  EXPECT_EQ(taken, 16);
  EXPECT_EQ(submit(file, nullptr, 2048, 2048), -1);  // and never without a destination
}

TEST_F(NflReads, WritesGoOutWithTheirExactSizeAndLeaveTheSourceAlone) {
  const std::string path = folder_ + "/written";
  uint32_t size = 8192;
  // For a file being created the size is an input: the file is made 8192 bytes long at once.
  const int32_t file = nfl_open(1, path.c_str(), nfl_mode_write | nfl_mode_create, &size);
  ASSERT_GE(file, 0);
  EXPECT_EQ(size, 8192u);
  auto bytes = pattern(3001);
  const auto copy = bytes;
  // The last argument is the direction, 1 for a write. Offset 100 and size 3001 both lie off the
  // sector boundaries, so rounding as for a read would write bytes the caller did not supply.
  const int32_t r = submit(file, bytes.data(), 3001, 3001, 100, 0, false, 1);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done)) << all_messages();
  EXPECT_EQ(bytes, copy);
  nfl_close(file);
  const auto on_disk = read_back(path);
  // The file keeps the length it was created with; the write covers bytes 100 to 3100.
  ASSERT_EQ(on_disk.size(), 8192u);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), on_disk.begin() + 100));
}

TEST(NflResolvePath, OnlyBitValuesOneAndTwoAreAccepted) {
  char out[256];
  EXPECT_EQ(nfd_resolve_path(1, "packs\\game.PCPACK", out, sizeof out), 0);
  EXPECT_STREQ(out, "packs\\game.PCPACK");
  EXPECT_EQ(nfd_resolve_path(2, "a", out, sizeof out), 0);
  // The argument is one bit and not a mask: 3 is refused although bits 1 and 2 are each accepted.
  // 4 is the refusal code, 0 means accepted.
  for (uint32_t bit : {4u, 8u, 0x80000000u, 3u}) EXPECT_EQ(nfd_resolve_path(bit, "a", out, sizeof out), 4);
}

// Does not start the library by itself: these tests choose their own parameters or call nflInit
// directly.
class NflLayout : public nfl_test::library_test {};

TEST_F(NflLayout, TheBlockHoldsStagingBuffersRecordsReportsFilesAndDeviceSlots) {
  const uint32_t staging = 4 * (0x80000 + 0xFFF);
  // Each part is its record count times the record size, plus the most that aligning its start can
  // cost: 63 bytes for the record pools and 3 for reports and device slots, as 0xFFF is for each
  // staging buffer. With 128 files, 64 requests and 64 chunks that makes 2162367 bytes, of which
  // 2113532 are staging buffers.
  auto expected = [&](uint32_t files, uint32_t requests, uint32_t chunks) {
    return staging + (requests * 96 + 63) + (chunks * 60 + 63) + (requests * 20 + 3) + (files * 288 + 63) +
           (files * 4 + 3);
  };
  const nflInitParams program = {128, 64, 64, 3, 1};
  EXPECT_EQ(nflInit(&program), expected(128, 64, 64));
  nflShutdown();
  // Without parameters the library uses 64 files, 256 requests, no chunk records and thread mode
  // 0.
  EXPECT_EQ(nflInit(nullptr), expected(64, 256, 0));
  EXPECT_EQ(nfl_lib.params.thread_mode, 0u);
  nflShutdown();
  const nflInitParams packs = {1024, 64, 64, 3, 1};
  EXPECT_EQ(nflInit(&packs), expected(1024, 64, 64));
  nflShutdown();
}

TEST_F(NflLayout, ABlockTooSmallIsReportedPieceByPieceAndNothingIsSet) {
  const nflInitParams p = params(0);
  const uint32_t size = nflInit(&p);
  // Room for one staging buffer with its alignment allowance, 528383 bytes, and 100 more. The
  // first part fits and the second does not, which gives the numbers in the message.
  std::vector<uint8_t> small(0x80000 + 0xFFF + 100);
  EXPECT_LT(nfsPreAllocate(small.data(), static_cast<uint32_t>(small.size())), size);
  EXPECT_TRUE(said("nfsPreAllocate: Out of 528383 bytes, used 528383, free 100, total 528483"));
  // The first buffer did fit, yet its address is not kept: the pointers are set only when the
  // whole block is large enough.
  EXPECT_EQ(nfd_win32_driver.buffers[0].address, nullptr);
  EXPECT_EQ(nfl_lib.reports, nullptr);
  nflShutdown();
}

TEST_F(NflLayout, StagingBuffersAreAlignedForUnbufferedReads) {
  start(params(0));
  for (const auto& b : nfd_win32_driver.buffers) {
    ASSERT_NE(b.address, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.address) % 4096, 0u);
    EXPECT_EQ(b.owner, -1);
  }
  // The 3 comes from the start parameters; the driver's own mode is 2.
  EXPECT_EQ(nfd_win32_driver.buffer_mode, 3);
}

TEST_F(NflLayout, ABufferModeOutsideOneToFourFailsReads) {
  nflInitParams p = params(0);
  p.buffer_mode = 7;
  start(p);
  const int32_t file = nfl_open_read(1, write_file("m", pattern(2048)).c_str());
  guarded_buffer dest(2048);
  const int32_t r = submit(file, dest.data(), 2048, 2048);
  // The mode is not checked at the start, so the library runs and the mistake shows at the first
  // read.
  ASSERT_TRUE(pump_until_reported(r, nfl_status_failed));
  EXPECT_TRUE(said("Invalid nflInitParams.bufferMode specified\n"));
}

TEST_F(NflLayout, BufferModeMinusOneKeepsTheDriversOwn) {
  nflInitParams p = params(0);
  p.buffer_mode = -1;
  start(p);
  // The driver is shared with the tests that set modes 3 and 7, so in one process this also needs
  // its own mode to be back after they stop.
  EXPECT_EQ(nfd_win32_driver.buffer_mode, 2);
  const auto bytes = pattern(2500);
  const int32_t file = nfl_open_read(1, write_file("m2", bytes).c_str());
  guarded_buffer dest(2500);
  const int32_t r = submit(file, dest.data(), 2500, 2500);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done));
  EXPECT_TRUE(dest.holds(bytes));
}

class NflDriverThread : public nfl_test::library_test {};

TEST_F(NflDriverThread, TheThreadReadsAboveNormalPriorityAndNflUpdateOnlyReports) {
  start(params(1));
  ASSERT_NE(nfl_lib.thread, nullptr);
  // Taken while the thread's handle is still open, because the check after the stop needs the id.
  const uint32_t id = GetThreadId(nfl_lib.thread);
  EXPECT_EQ(nfl_test::kc::thread_priority(id), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_EQ(nfl_test::kc::thread_requested_stack(id), 8192u);
  // 0x123456 is 1193046 bytes: two full pieces and one of 144470.
  const auto bytes = pattern(0x123456);
  const int32_t file = nfl_open_read(1, write_file("t", bytes).c_str());
  guarded_buffer dest(bytes.size());
  const int32_t r = submit(file, dest.data(), dest.size, dest.size);
  ASSERT_TRUE(pump_until_reported(r, nfl_status_done));
  EXPECT_TRUE(dest.holds(bytes));
  EXPECT_TRUE(dest.guard_intact());
  stop();
  EXPECT_EQ(nfl_test::kc::state_of_thread(id), nfl_test::kc::thread_state::exited);
}

// The driver thread is joined and its transfer ended before the caller frees
// the block (the sanitizer build sees any late write into it).
TEST_F(NflDriverThread, ShutdownWithRequestsInFlight) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    start(params(mode));
    const uint32_t thread_id = mode == 1 ? GetThreadId(nfl_lib.thread) : 0;
    const int32_t file = nfl_open_read(1, write_file("s" + std::to_string(mode), pattern(0x100000)).c_str());
    // Keeps the first piece of the larger request in flight, so the shutdown meets a transfer
    // under way and a second request still waiting.
    hold_completions(true);
    guarded_buffer a(0x100000), b(4096);
    submit(file, a.data(), 0x100000, 0x100000);
    submit(file, b.data(), 4096, 4096);
    ASSERT_TRUE(pump_until([] { return nfl_test::kc::held_completions() == 1; }));
    stop();
    // The completions are still held, so the stop itself must have ended the transfer, in the
    // caller's thread for mode 0 and in the driver thread for mode 1.
    EXPECT_EQ(nfl_test::kc::pending_transfers(), 0u);
    if (mode == 1) { EXPECT_EQ(nfl_test::kc::state_of_thread(thread_id), nfl_test::kc::thread_state::exited); }
    // The hold belongs to the simulated device and outlasts the library, so it is lifted before
    // the next mode starts.
    hold_completions(false);
    EXPECT_TRUE(a.guard_intact());
  }
  // The test closes neither file; the shutdown has to do it.
  EXPECT_EQ(nfl_test::kc::open_handles("file"), 0u);
}

}  // namespace
