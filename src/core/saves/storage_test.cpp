/*
 * Runs the Windows storage service against real files in a temporary folder. Most tests share a
 * fixture with an initialised service, write slot files through it or directly, then compare the
 * payload, the slot records and the bytes on disk. Injected file faults and captured debug output
 * cover the failure paths. Two small subclasses stand in for an unready service and for an
 * observer, because the Windows service itself is always ready and never has a request pending.
 */
#include "core/saves/storage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/saves/saves_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/game_data/save_writer.h"
#include "win32/windows.h"

namespace {

// The start-up settings: four slots of at most 20000 payload bytes.
class StorageTest : public user_folder_test {
 protected:
  void SetUp() override {
    user_folder_test::SetUp();
    // The capacity becomes 20004: the payload limit plus the length word.
    s.init(4, 10, 20000);
  }
  // Copies only as many bytes as the service reports, so a payload length of 0 gives an empty
  // vector even when old bytes remain in the buffer.
  std::vector<uint8_t> payload() const {
    return std::vector<uint8_t>(s.get_buffer() + 4, s.get_buffer() + 4 + s.get_payload_length());
  }
  // If the data is refused, no request is made and the slot file is not touched.
  bool save(uint32_t slot, const save_writer& w) {
    return s.set_save_data(w.payload.data(), static_cast<uint32_t>(w.payload.size())) && s.request_save(0, slot);
  }
  soap::storage_pc s;
};

// Does not use the fixture, whose set-up initialises the service; the folder is therefore made and
// removed here.
TEST(Storage, RequestsBeforeInitReturnFalseAndTouchNoFile) {
  char pattern[] = "/tmp/ruvade_saves_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  twl_control_reset();
  twl_control_set_user_folder(pattern);
  // Gives slot 0 a loadable file, so the refused load cannot be explained by a missing one.
  save_writer::write(std::string(pattern) + "/Save 1", save_writer().pattern(4).file());
  soap::storage_pc s;
  uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(s.set_save_data(data, 4));
  EXPECT_FALSE(s.request_save(0, 1));
  EXPECT_FALSE(s.request_load(0, 0));
  EXPECT_FALSE(s.request_enumerate(0));
  EXPECT_EQ(s.get_payload(), nullptr);
  EXPECT_EQ(s.get_payload_length(), 0u);
  // User 3 is the starting value; a request that got past the enabled check would have stored 0.
  EXPECT_EQ(s.get_user(), 3u);  // nothing was stored either
  EXPECT_EQ(s.get_slot_count(0), 0u);
  // Slot 1 would have been written to this file.
  EXPECT_FALSE(std::filesystem::exists(std::string(pattern) + "/Save 2"));
  twl_control_reset();
  std::filesystem::remove_all(pattern);
}

TEST_F(StorageTest, ASaveRoundTripsThroughItsSlotFile) {
  save_writer w;
  w.pattern(300, 5);
  ASSERT_TRUE(save(2, w));
  EXPECT_EQ(s.get_user(), 0u);
  EXPECT_EQ(s.get_slot(), 2u);
  // Slot 2 is the file "Save 3": exactly the length word and the payload.
  EXPECT_EQ(save_writer::read(host("Save 3")), w.file());
  EXPECT_FALSE(exists("Save 3.tmp"));
  // A slot number used without adding 1 would have produced this name.
  EXPECT_FALSE(exists("Save 2"));

  // A second service starts with a zeroed buffer, so the 300 bytes compared below can only have
  // come from the file.
  soap::storage_pc fresh;
  fresh.init(4, 10, 20000);
  ASSERT_TRUE(fresh.request_load(0, 2));
  ASSERT_EQ(fresh.get_payload_length(), 300u);
  EXPECT_EQ(std::vector<uint8_t>(fresh.get_payload(), fresh.get_payload() + 300), w.payload.bytes);
}

TEST_F(StorageTest, TwentyThousandBytesFitAndOneMoreDoesNot) {
  save_writer full;
  full.pattern(20000, 3);
  ASSERT_TRUE(save(0, full));
  // 20000 payload bytes and the 4 of the length word.
  EXPECT_EQ(save_writer::read(host("Save 1")).size(), 20004u);
  ASSERT_TRUE(s.request_load(0, 0));
  EXPECT_EQ(s.get_payload_length(), 20000u);
  EXPECT_EQ(payload(), full.payload.bytes);

  save_writer over;
  over.pattern(20001, 4);
  debug_capture capture;
  // The size check comes before the buffer is cleared, which is why the earlier payload is still
  // whole afterwards.
  EXPECT_FALSE(s.set_save_data(over.payload.data(), 20001));
  EXPECT_TRUE(capture.contains("Save data too large for buffer!"));
  EXPECT_EQ(s.get_payload_length(), 20000u);  // the buffer is as it was
  EXPECT_EQ(payload(), full.payload.bytes);
  // A length that would wrap past the capacity is refused the same way.
  EXPECT_FALSE(s.set_save_data(over.payload.data(), 0xFFFFFFFEu));
  EXPECT_EQ(s.get_payload_length(), 20000u);
}

// The longer payload goes in first so that it would leave a visible tail behind the shorter one.
TEST_F(StorageTest, SetSaveDataZeroesTheRestOfTheBuffer) {
  save_writer big, small;
  big.pattern(100, 1);
  small.pattern(10, 2);
  ASSERT_TRUE(s.set_save_data(big.payload.data(), 100));
  ASSERT_TRUE(s.set_save_data(small.payload.data(), 10));
  EXPECT_EQ(s.get_payload_length(), 10u);
  const uint8_t* b = s.get_buffer();
  EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24, 10);
  // Bytes 0 to 3 are the length word and 4 to 13 the new payload. Without the clearing, bytes 14
  // to 103 would still hold the first pattern.
  for (uint32_t i = 14; i < s.get_capacity(); ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST_F(StorageTest, EnumerateWithNoFilesMarksEverySlotEmptyAndLoadsNothing) {
  // New records are already empty, so they are marked used first; the empty state then has to come
  // from the listing.
  for (uint32_t slot = 0; slot < 4; ++slot) s.get_slot_info(0, slot)->state = save_slot_used;
  ASSERT_TRUE(s.request_enumerate(0));
  for (uint32_t slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(s.get_slot_info(0, slot)->state, save_slot_empty) << slot;
    EXPECT_FALSE(s.is_slot_used(0, slot));
  }
  EXPECT_EQ(s.get_payload_length(), 0u);
}

TEST_F(StorageTest, EnumerateListsFilesWithTheirLocalWriteTimes) {
  // In a POSIX zone string the sign is reversed: -3 means east of Greenwich, so local time is UTC
  // plus three hours.
  time_zone_scope zone("XST-3");  // three hours ahead of UTC, no summer time
  save_writer a, b;
  a.pattern(40, 1);
  b.pattern(50, 2);
  ASSERT_TRUE(save_writer::write(host("Save 1"), a.file()));
  ASSERT_TRUE(save_writer::write(host("Save 3"), b.file()));
  set_write_time("Save 1", 1251207930);  // 2009-08-25 13:45:30 UTC, a Tuesday
  set_write_time("Save 3", 1342281600);  // 2012-07-14 16:00:00 UTC, a Saturday
  ASSERT_TRUE(s.request_load(0, 2));     // stores slot 2 for the enumeration's load
  // Empties the payload again, so the 50 bytes found later must have been loaded by the listing.
  s.set_save_data(nullptr, 0);

  ASSERT_TRUE(s.request_enumerate(0));
  const save_slot_info* first = s.get_slot_info(0, 0);
  EXPECT_EQ(first->state, save_slot_used);
  EXPECT_STREQ(first->name.c_str(), "S");
  const calendar_time& t = first->time_stamp;
  EXPECT_EQ(t.second, 30);
  EXPECT_EQ(t.minute, 45);
  // 13:45 UTC plus three hours is 16:45 local.
  EXPECT_EQ(t.hour, 16);
  EXPECT_EQ(t.day, 25);
  // Months count from 0, so 7 is August, and years count from 1900, so 109 is 2009.
  EXPECT_EQ(t.month, 7);
  EXPECT_EQ(t.year, 109);
  EXPECT_EQ(t.weekday, 2);
  // Days of the year count from 0 as well: 25 August 2009 is the 237th day and gives 236.
  EXPECT_EQ(t.year_day, 236);
  EXPECT_EQ(t.daylight, 0);
  const calendar_time& u = s.get_slot_info(0, 2)->time_stamp;
  EXPECT_EQ(s.get_slot_info(0, 2)->state, save_slot_used);
  EXPECT_EQ(u.hour, 19);
  EXPECT_EQ(u.day, 14);
  EXPECT_EQ(u.month, 6);
  EXPECT_EQ(u.year, 112);
  EXPECT_EQ(u.weekday, 6);
  // 2012 is a leap year, so 14 July is the 196th day and gives 195.
  EXPECT_EQ(u.year_day, 195);
  EXPECT_FALSE(s.is_slot_used(0, 1));
  EXPECT_FALSE(s.is_slot_used(0, 3));
  // The enumeration went on to load the stored slot.
  EXPECT_EQ(s.get_payload_length(), 50u);
  EXPECT_EQ(payload(), b.payload.bytes);

  // A file that has gone empties its slot; the rest of the record stays.
  std::filesystem::remove(host("Save 1"));
  ASSERT_TRUE(s.request_enumerate(0));
  // The pointer taken earlier is still valid because the list has not been resized since.
  EXPECT_EQ(first->state, save_slot_empty);
  EXPECT_STREQ(first->name.c_str(), "S");
  EXPECT_EQ(first->time_stamp.hour, 16);
}

// The file for w is ten bytes, 4 of length word and 6 of payload. Each case breaks the match
// between that word and the file size, or exceeds what the buffer can hold.
TEST_F(StorageTest, DamagedFilesReadAsCorruptNotAsAGame) {
  save_writer w;
  w.pattern(6, 7);
  save_writer over;
  over.pattern(20001, 1);
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"ten bytes behind a wrong length word", w.file_with_length(0x01020304)},
      {"length word one short", w.file_with_length(5)},
      {"length word one long", w.file_with_length(7)},
      {"cut inside the payload", w.short_file(8)},
      {"cut inside the length word", w.short_file(3)},
      {"empty file", {}},
      {"more payload than a slot holds", over.file()},
      {"oversized behind a length word that fits", over.file_with_length(20000)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(save_writer::write(host("Save 2"), c.bytes));
    // Puts a length word of 6 in the buffer, so finding zeros there afterwards proves that the
    // load cleared it.
    ASSERT_TRUE(s.set_save_data(w.payload.data(), 6));
    debug_capture capture;
    ASSERT_TRUE(s.request_load(0, 1));
    EXPECT_EQ(s.get_payload_length(), 0u) << c.what;
    EXPECT_TRUE(capture.contains("is damaged")) << c.what;
    EXPECT_EQ(s.get_slot_info(0, 1)->state, save_slot_corrupt) << c.what;
    const uint8_t* b = s.get_buffer();
    EXPECT_EQ(b[0] | b[1] | b[2] | b[3], 0) << c.what;  // no length word left to trust

    // Removes the mark left by the load, so the listing has to find the damage by itself.
    s.get_slot_info(0, 1)->state = save_slot_empty;
    ASSERT_TRUE(s.request_enumerate(0));
    EXPECT_EQ(s.get_slot_info(0, 1)->state, save_slot_corrupt) << c.what;
    EXPECT_TRUE(s.is_slot_used(0, 1)) << c.what;  // a file is there
  }
  // The ten-byte file whose word is its size - 4 is a save of six bytes.
  ASSERT_TRUE(save_writer::write(host("Save 2"), w.file_with_length(6)));
  ASSERT_TRUE(s.request_enumerate(0));
  EXPECT_EQ(s.get_slot_info(0, 1)->state, save_slot_used);
  ASSERT_TRUE(s.request_load(0, 1));
  // The state has to recover too: the listing above turned the slot from corrupt back to used.
  EXPECT_EQ(s.get_payload_length(), 6u);
  EXPECT_EQ(payload(), w.payload.bytes);
}

// A listing goes on to load the stored slot. A damaged file there is one
// fault, told once, and by the path the user finds it at on this host; a
// damaged file of another slot is told as the listing finds it.
TEST_F(StorageTest, AListingTellsEachDamagedFileOnceByItsHostPath) {
  save_writer w;
  w.pattern(3000, 9);
  // The length word still says 3000, but the file stops at 2000 bytes.
  ASSERT_TRUE(save_writer::write(host("Save 1"), w.short_file(2000)));
  ASSERT_TRUE(save_writer::write(host("Save 3"), w.short_file(60)));
  // A sound save sits between the two damaged ones and is loaded at the end.
  ASSERT_TRUE(save(1, w));
  ASSERT_TRUE(s.request_load(0, 1));
  ASSERT_EQ(s.get_payload_length(), 3000u);
  // The stored slot is damaged in both rounds, once as the first file listed and once as the last.
  for (uint32_t stored : {0u, 2u}) {
    SCOPED_TRACE(stored);
    // A non-zero length word beforehand makes the zero checks below meaningful.
    ASSERT_TRUE(s.set_save_data(w.payload.data(), 6));
    ASSERT_TRUE(s.request_load(0, stored));  // the slot the listing loads
    // Capture starts after the load, whose own report must not be counted.
    debug_capture capture;
    ASSERT_TRUE(s.request_enumerate(0));
    // Two damaged files give two reports; loading the stored slot again would add a third.
    EXPECT_EQ(capture.count(), 2u) << capture.text();
    const std::string first = "Save file " + host("Save 1") + " is damaged: 2000 bytes with a payload length of 3000\n";
    const std::string third = "Save file " + host("Save 3") + " is damaged: 60 bytes with a payload length of 3000\n";
    // Reports come in slot order, whichever slot is the stored one.
    EXPECT_EQ(capture.text(), first + third);
    EXPECT_EQ(s.get_payload_length(), 0u);
    const uint8_t* b = s.get_buffer();
    EXPECT_EQ(b[0] | b[1] | b[2] | b[3], 0);
    EXPECT_EQ(s.get_slot_info(0, 0)->state, save_slot_corrupt);
    EXPECT_EQ(s.get_slot_info(0, 2)->state, save_slot_corrupt);
  }
  // A sound stored slot is still loaded by the listing.
  ASSERT_TRUE(s.request_load(0, 1));
  ASSERT_TRUE(s.request_enumerate(0));
  EXPECT_EQ(s.get_payload_length(), 3000u);
  EXPECT_EQ(payload(), w.payload.bytes);
}

TEST_F(StorageTest, ALoadOfAMissingOrUnopenableFileLeavesTheBuffer) {
  save_writer w;
  w.pattern(20, 1);
  ASSERT_TRUE(s.set_save_data(w.payload.data(), 20));
  ASSERT_TRUE(s.request_load(0, 3));
  // The length is reset although the 20 bytes stay in the buffer, so the length alone tells
  // whether there is a payload.
  EXPECT_EQ(s.get_payload_length(), 0u);
  EXPECT_TRUE(std::equal(w.payload.bytes.begin(), w.payload.bytes.end(), s.get_buffer() + 4));

  // The file itself is sound; only the injected fault keeps it from being read.
  ASSERT_TRUE(save_writer::write(host("Save 4"), save_writer().pattern(8).file()));
  platform::kernel_control::fail_open(host("Save 4"), ERROR_ACCESS_DENIED);
  debug_capture capture;
  ASSERT_TRUE(s.request_load(0, 3));
  EXPECT_EQ(s.get_payload_length(), 0u);
  EXPECT_TRUE(capture.contains("cannot be opened"));
  EXPECT_TRUE(std::equal(w.payload.bytes.begin(), w.payload.bytes.end(), s.get_buffer() + 4));
}

TEST_F(StorageTest, AWriteAfterAFailedLoadStoresAConsistentFile) {
  save_writer w;
  w.pattern(6, 1);
  ASSERT_TRUE(s.set_save_data(w.payload.data(), 6));
  ASSERT_TRUE(s.request_load(0, 3));  // no such file: payload length 0, buffer as it was
  ASSERT_TRUE(s.request_save(0, 3));
  // The buffer's length word still said 6. Writing replaces it with the current payload length, 0,
  // so the file is just four zero bytes.
  EXPECT_EQ(save_writer::read(host("Save 4")), (std::vector<uint8_t>{0, 0, 0, 0}));
  ASSERT_TRUE(s.request_enumerate(0));
  // A length word of 0 in a four-byte file matches its size, so this is a valid empty save and not
  // a corrupt one.
  EXPECT_EQ(s.get_slot_info(0, 3)->state, save_slot_used);
}

// Breaks each step of a write in turn. The new save goes to a temporary file that is renamed at
// the end, so the old file must stay byte for byte the same.
TEST_F(StorageTest, AFailedWriteKeepsThePreviousSave) {
  save_writer old_save, new_save;
  old_save.pattern(400, 1);
  new_save.pattern(900, 2);
  ASSERT_TRUE(save(1, old_save));
  const std::string temporary = host("Save 2.tmp");
  struct {
    const char* what;
    const char* reported;  // the failed step the report names
    // The lambdas capture nothing, so they convert to this plain function pointer and take the
    // path as an argument.
    void (*inject)(const std::string& path);
  } faults[] = {
      {"write fails", "(write failed",
       [](const std::string& p) { platform::kernel_control::fail_next_write(p, ERROR_DISK_FULL); }},
      {"write stops halfway", "(short write failed",
       [](const std::string& p) { platform::kernel_control::short_next_write(p, 450); }},
      {"temporary file cannot be made", "cannot be created",
       [](const std::string& p) { platform::kernel_control::fail_open(p, ERROR_ACCESS_DENIED); }},
      {"flush fails", "(flush failed",
       [](const std::string& p) { platform::kernel_control::fail_next_flush(p, ERROR_DISK_FULL); }},
      {"close fails", "(close failed",
       [](const std::string& p) { platform::kernel_control::fail_next_close(p, ERROR_DISK_FULL); }},
      {"rename fails", "(rename failed",
       [](const std::string& p) { platform::kernel_control::fail_next_rename(p, ERROR_ACCESS_DENIED); }},
  };
  for (const auto& f : faults) {
    // The fault is set on the temporary name, not on "Save 2" itself.
    f.inject(temporary);
    debug_capture capture;
    EXPECT_FALSE(save(1, new_save)) << f.what;
    EXPECT_TRUE(capture.contains("not written")) << f.what;
    EXPECT_TRUE(capture.contains(f.reported)) << f.what;
    EXPECT_TRUE(capture.contains("the previous save is kept")) << f.what;
    // The two saves differ in length, 404 against 904 bytes, so a partial replacement could not
    // pass unnoticed.
    EXPECT_EQ(save_writer::read(host("Save 2")), old_save.file()) << f.what;
    EXPECT_FALSE(exists("Save 2.tmp")) << f.what;
    // Keeps one case's fault from reaching the next.
    platform::kernel_control::clear_file_faults();
  }
  // With the fault gone the same save goes through.
  ASSERT_TRUE(save(1, new_save));
  EXPECT_EQ(save_writer::read(host("Save 2")), new_save.file());
}

// With no earlier save to keep, a write cut off after 10 bytes must leave neither the slot file
// nor the temporary one.
TEST_F(StorageTest, AFailedFirstWriteLeavesNoFile) {
  save_writer w;
  w.pattern(64, 1);
  platform::kernel_control::short_next_write(host("Save 1.tmp"), 10);
  debug_capture capture;
  EXPECT_FALSE(save(0, w));
  EXPECT_FALSE(exists("Save 1"));
  EXPECT_FALSE(exists("Save 1.tmp"));
}

TEST_F(StorageTest, SlotRecordsAreUserZerosOnly) {
  EXPECT_EQ(s.get_slot_count(0), 4u);
  EXPECT_EQ(s.get_slot_count(1), 0u);
  EXPECT_EQ(s.get_slot_info(1, 0), nullptr);
  // Slot 4 is the first past the end of a four-slot list.
  EXPECT_EQ(s.get_slot_info(0, 4), nullptr);
  EXPECT_FALSE(s.is_slot_used(0, 4));

  EXPECT_TRUE(s.set_slot_display_name(0, 1, u"Slot 2"));
  EXPECT_EQ(std::u16string(s.get_slot_info(0, 1)->display_name.c_str()), u"Slot 2");
  EXPECT_TRUE(s.set_slot_display_name(0, 1, nullptr));
  // A null name is accepted and clears the text; false is returned only when there is no such
  // record.
  EXPECT_TRUE(s.get_slot_info(0, 1)->display_name.empty());
  EXPECT_FALSE(s.set_slot_display_name(2, 1, u"x"));
  EXPECT_FALSE(s.set_slot_display_name(0, 4, u"x"));

  s.get_slot_info(0, 3)->state = save_slot_unwritable;
  // A slot that cannot be saved to still counts as used, although no file exists for it.
  EXPECT_TRUE(s.is_slot_used(0, 3));
}

TEST_F(StorageTest, AnotherInitResizesTheSlotListAndKeepsItsRecords) {
  s.set_slot_display_name(0, 0, u"first");
  // More slots but a smaller payload: the list grows from 4 to 6 records while the buffer is
  // replaced by one of 104 bytes.
  s.init(6, 10, 100);
  EXPECT_EQ(s.get_slot_count(0), 6u);
  EXPECT_EQ(std::u16string(s.get_slot_info(0, 0)->display_name.c_str()), u"first");
  EXPECT_EQ(s.get_capacity(), 104u);
  save_writer w;
  w.pattern(101);
  // One byte over the new limit; the old limit of 20000 would have let it through.
  EXPECT_FALSE(s.set_save_data(w.payload.data(), 101));
  EXPECT_TRUE(s.set_save_data(w.payload.data(), 100));
}

TEST_F(StorageTest, FlagAClearsFlagB) {
  s.set_flag_b(true);
  EXPECT_TRUE(s.get_flag_b());
  // Flag b is set beforehand, so the clearing can be seen.
  s.set_flag_a(true);
  EXPECT_TRUE(s.get_flag_a());
  EXPECT_FALSE(s.get_flag_b());
  s.set_flag_a(false);
  EXPECT_FALSE(s.get_flag_a());
}

TEST_F(StorageTest, FixedAnswersOfTheWindowsService) {
  EXPECT_TRUE(s.is_ready());
  EXPECT_EQ(s.get_pending_request(), 0u);
  EXPECT_EQ(s.get_request_failed(), 0u);
  EXPECT_EQ(s.query_9(), 0u);
  EXPECT_TRUE(s.query_10(0, 1));
  EXPECT_FALSE(s.query_11());
  EXPECT_FALSE(s.query_19());
  EXPECT_FALSE(s.query_20());
  // The result stays true because only a write can turn it false.
  EXPECT_TRUE(s.run_operation(7));  // not an operation: nothing happens
}

// A service that is not ready, with a request 1 pending.
class unready_storage : public soap::storage_pc {
 public:
  // Makes the failure branch of finish_operation reachable.
  bool is_ready() override { return false; }
  void set_pending(uint32_t request) { pending_request_ = request; }
  // Indexed by request number, so entry 0 stays unused.
  int dispatched[5] = {};
  void request_operation_1() override { ++dispatched[1]; }
  void request_operation_2() override { ++dispatched[2]; }
  void request_operation_3() override { ++dispatched[3]; }
  void request_operation_4() override { ++dispatched[4]; }
};

class counting_observer : public soap::observer {
 public:
  void on_notify(soap::subject* source) override {
    ++calls;
    last = source;
  }
  int calls = 0;
  soap::subject* last = nullptr;
};

TEST_F(StorageTest, APendingFirstRequestOnAnUnreadyServiceFailsAndTellsTheObservers) {
  unready_storage u;
  // Needed for the load below, which would otherwise be refused before reaching finish_operation.
  u.init(4, 10, 20000);
  counting_observer o;
  u.attach(&o);
  // Request 2 comes first to show that being unready fails only request 1; any other is simply
  // cleared.
  u.set_pending(2);
  u.finish_operation();
  EXPECT_EQ(u.get_request_failed(), 0u);
  EXPECT_EQ(o.calls, 0);
  EXPECT_EQ(u.get_pending_request(), 0u);

  u.set_pending(1);
  // The call still returns true: its result speaks only of writes, and the failure is told through
  // the flag and the observers.
  ASSERT_TRUE(u.request_load(0, 0));  // every operation ends with finish_operation
  EXPECT_EQ(u.get_request_failed(), 1u);
  EXPECT_EQ(o.calls, 1);
  EXPECT_EQ(o.last, &u);
  EXPECT_EQ(u.get_pending_request(), 0u);
  // The observer is destroyed before the service, being declared after it, so it is detached
  // first.
  u.detach(&o);
}

TEST_F(StorageTest, UpdateDispatchesAPendingRequest) {
  unready_storage u;
  // The values 0 and 5 lie just outside the dispatched range, so six updates give four dispatches.
  for (uint32_t request = 0; request <= 5; ++request) {
    // Set anew each round, since update does not clear the pending request.
    u.set_pending(request);
    u.update();
  }
  EXPECT_EQ(u.dispatched[1] + u.dispatched[2] + u.dispatched[3] + u.dispatched[4], 4);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(u.dispatched[k], 1) << k;
}

TEST(StorageGetter, MakesTheWindowsServiceOnce) {
  soap::storage* s = soap::storage::get();
  ASSERT_NE(s, nullptr);
  EXPECT_NE(dynamic_cast<soap::storage_pc*>(s), nullptr);
  // The second call must give the same object, as the buffer and slot records live in it.
  EXPECT_EQ(soap::storage::get(), s);
}

}  // namespace
