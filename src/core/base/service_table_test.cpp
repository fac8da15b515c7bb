#include "core/base/service_table.h"
#include "core/base/service_table_list.h"
#include "core/debug/platform_hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

struct sample_services {
  int32_t (*count)();
  void (*note)(int32_t value);
  const char* (*name)();
  void* lent_handle;  // lent by the higher area; null until it is
};

int32_t noted = 0;

int32_t count_none() { return 0; }
void note_nothing(int32_t) {}
const char* no_name() { return "none"; }

int32_t count_three() { return 3; }
void note_value(int32_t value) { noted = value; }
const char* named() { return "named"; }

constexpr sample_services defaults = {count_none, note_nothing, no_name, nullptr};
constinit service_table<sample_services> sample{defaults};

// Each test starts from the defaults whatever the one before it left.
class ServiceTable : public ::testing::Test {
 protected:
  void SetUp() override {
    sample.reset();
    noted = 0;
  }
  void TearDown() override { sample.reset(); }
};

TEST_F(ServiceTable, AnswersWithTheDefaultsUntilInstalled) {
  EXPECT_EQ(sample().count, &count_none);
  EXPECT_EQ(sample().count(), 0);
  sample().note(5);
  EXPECT_EQ(noted, 0);
  EXPECT_STREQ(sample().name(), "none");
  EXPECT_EQ(sample().lent_handle, nullptr);
  EXPECT_EQ(sample.defaults().count, &count_none);
}

TEST_F(ServiceTable, AFullInstallReplacesEveryMember) {
  int handle = 0;
  sample.install({count_three, note_value, named, &handle});
  EXPECT_EQ(sample().count(), 3);
  sample().note(7);
  EXPECT_EQ(noted, 7);
  EXPECT_STREQ(sample().name(), "named");
  EXPECT_EQ(sample().lent_handle, &handle);
  // The defaults themselves are untouched.
  EXPECT_EQ(sample.defaults().count, &count_none);
  EXPECT_EQ(sample.defaults().lent_handle, nullptr);
}

TEST_F(ServiceTable, NullMembersOfAnInstallKeepTheirDefaults) {
  // Each member left null in turn, the others installed.
  for (int unset = 0; unset < 3; ++unset) {
    sample_services s = {count_three, note_value, named, nullptr};
    if (unset == 0) s.count = nullptr;
    if (unset == 1) s.note = nullptr;
    if (unset == 2) s.name = nullptr;
    sample.install(s);
    EXPECT_EQ(sample().count, unset == 0 ? &count_none : &count_three) << unset;
    EXPECT_EQ(sample().note, unset == 1 ? &note_nothing : &note_value) << unset;
    EXPECT_EQ(sample().name, unset == 2 ? &no_name : &named) << unset;
    EXPECT_EQ(sample().lent_handle, nullptr) << unset;
  }
}

TEST_F(ServiceTable, AnInstallReplacesWhatAnEarlierOneSet) {
  sample.install({count_three, note_value, nullptr, nullptr});
  sample.install({nullptr, nullptr, named, nullptr});
  // The second install is the whole table: what it leaves null is default
  // again, not what the first install had put there.
  EXPECT_EQ(sample().count, &count_none);
  EXPECT_EQ(sample().note, &note_nothing);
  EXPECT_EQ(sample().name, &named);
}

TEST_F(ServiceTable, AnEmptyInstallAndResetBothGiveTheDefaults) {
  sample.install({count_three, note_value, named, nullptr});
  sample.install({});
  EXPECT_EQ(sample().count, &count_none);
  EXPECT_EQ(sample().note, &note_nothing);
  sample.install({count_three, note_value, named, nullptr});
  sample.reset();
  EXPECT_EQ(sample().count, &count_none);
  EXPECT_EQ(sample().name, &no_name);
}

TEST_F(ServiceTable, AScopedInstallPutsBackWhatWasInForce) {
  sample.install({nullptr, note_value, nullptr, nullptr});
  {
    scoped_install fakes(sample, {count_three, nullptr, named, nullptr});
    EXPECT_EQ(sample().count, &count_three);
    EXPECT_EQ(sample().note, &note_nothing);  // the scope's table is whole too
    {
      scoped_install inner(sample, {nullptr, nullptr, nullptr, &noted});
      EXPECT_EQ(sample().lent_handle, &noted);
      EXPECT_EQ(sample().count, &count_none);
    }
    EXPECT_EQ(sample().count, &count_three);
    EXPECT_EQ(sample().lent_handle, nullptr);
  }
  EXPECT_EQ(sample().count, &count_none);
  EXPECT_EQ(sample().note, &note_value);
  EXPECT_EQ(sample().name, &no_name);
}

TEST_F(ServiceTable, AMemberResetPutsBackThatMemberAlone) {
  sample.install({count_three, note_value, named, nullptr});
  sample.reset(&sample_services::note);
  EXPECT_EQ(sample().count, &count_three);
  EXPECT_EQ(sample().note, &note_nothing);
  EXPECT_EQ(sample().name, &named);
}

// The names the shut-down check reports for this file's table.
int reported_samples() {
  int found = 0;
  for (const std::string& name : service_tables_not_at_default())
    if (name.find("sample_services") != std::string::npos) ++found;
  return found;
}

TEST_F(ServiceTable, TheShutDownCheckNamesATableUntilEveryMemberIsBack) {
  EXPECT_EQ(reported_samples(), 0);
  sample.install({nullptr, note_value, nullptr, nullptr});
  EXPECT_EQ(reported_samples(), 1);
  // Installing the defaults themselves is as good as a reset.
  sample.install(sample.defaults());
  EXPECT_EQ(reported_samples(), 0);
  sample.install({count_three, note_value, nullptr, nullptr});
  sample.reset(&sample_services::count);
  EXPECT_EQ(reported_samples(), 1);  // note is still installed
  sample.reset(&sample_services::note);
  EXPECT_EQ(reported_samples(), 0);
  int handle = 0;
  sample.install({nullptr, nullptr, nullptr, &handle});  // a lent handle counts too
  EXPECT_EQ(reported_samples(), 1);
  service_tables_reset_all();
  EXPECT_EQ(reported_samples(), 0);
  EXPECT_EQ(sample().lent_handle, nullptr);
}

// The open-seam query: each member alone, whichever way it left its default
// (a scoped fake, an install of part of the table, a lent handle).
TEST_F(ServiceTable, EachMemberTellsWhetherItIsAtItsDefault) {
  ASSERT_EQ(sample.members(), 4u);
  auto at_default = [] {
    std::vector<bool> each;
    for (size_t i = 0; i < sample.members(); ++i) each.push_back(sample.member_at_default(i));
    return each;
  };
  EXPECT_EQ(at_default(), std::vector<bool>({true, true, true, true}));
  {
    scoped_install<sample_services> fake(sample, {nullptr, note_value, nullptr, nullptr});
    EXPECT_EQ(at_default(), std::vector<bool>({true, false, true, true}));
  }
  EXPECT_EQ(at_default(), std::vector<bool>({true, true, true, true}));
  int handle = 0;
  sample.install({count_three, nullptr, nullptr, &handle});
  EXPECT_EQ(at_default(), std::vector<bool>({false, true, true, false}));
  // Installing a member's own default leaves it open.
  sample.install({count_none, nullptr, named, nullptr});
  EXPECT_EQ(at_default(), std::vector<bool>({true, true, false, true}));
  EXPECT_FALSE(sample.member_at_default(sample.members()));  // past the end: no member
}

// A described table is listed before any install, with its names; a
// declaration points at its table and member.
TEST_F(ServiceTable, ADescribedTableIsListedWithItsMemberNames) {
  static constinit service_table<sample_services> described{defaults};
  static const char* const names[] = {"count", "note", "name", "lent_handle"};
  EXPECT_EQ(described.table(), nullptr);
  EXPECT_EQ(described.member_name(0), nullptr);
  described.describe("core", "described", names);
  bool listed = false;
  for (const service_table_entry* t = service_table_entry::first_listed(); t != nullptr; t = t->next_listed())
    listed = listed || t == &described;
  EXPECT_TRUE(listed);
  EXPECT_STREQ(described.library(), "core");
  EXPECT_STREQ(described.table(), "described");
  EXPECT_STREQ(described.member_name(3), "lent_handle");
  EXPECT_EQ(described.member_name(4), nullptr);

  static const service_default_declared declared{described, "note", "noting nothing is the game's"};
  EXPECT_EQ(service_default_declared::first(), &declared);
  EXPECT_EQ(&declared.table(), &described);
  EXPECT_STREQ(declared.member(), "note");
  EXPECT_STREQ(declared.reason(), "noting nothing is the game's");
}

// Installs racing on several threads list the table once: a double listing
// would make the list a loop.
TEST_F(ServiceTable, RacingFirstInstallsListATableOnce) {
  static constinit service_table<sample_services> raced{defaults};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 100; ++i) raced.install({count_three, nullptr, nullptr, nullptr});
    });
  for (std::thread& t : threads) t.join();
  int listed = 0;
  for (const service_table_entry* e = service_table_entry::first_listed(); e != nullptr && listed < 100000;
       e = e->next_listed())
    if (e == &raced) ++listed;
  EXPECT_EQ(listed, 1);
  raced.reset();
}

std::vector<std::string> refusal_messages;
void capture_refusal(const char* text) { refusal_messages.push_back(text); }

// Refusal on, with the messages caught, for one test; off again after.
class ServiceTableRefusal : public ServiceTable {
 protected:
  void SetUp() override {
    ServiceTable::SetUp();
    saved_hooks = platform_hooks;
    platform_hooks = {};
    platform_hooks.message_output = &capture_refusal;
    refusal_messages.clear();
    was_refusing = service_table_entry::refuse_second_installer(true);
  }
  void TearDown() override {
    service_table_entry::refuse_second_installer(was_refusing);
    platform_hooks = saved_hooks;
    ServiceTable::TearDown();
  }
  platform_hook_table saved_hooks{};
  bool was_refusing = false;
};

// A second installer over a table already installed is refused: the first
// one's members stay in force, whole, and the refusal names the table.
TEST_F(ServiceTableRefusal, ASecondInstallIsRefusedAndChangesNothing) {
  static const char* const names[] = {"count", "note", "name", "lent_handle"};
  sample.describe("core", "sample", names);
  EXPECT_TRUE(sample.install({count_three, nullptr, nullptr, nullptr}));
  EXPECT_TRUE(refusal_messages.empty());
  EXPECT_FALSE(sample.install({nullptr, note_value, named, &noted}));
  EXPECT_EQ(sample().count, &count_three);
  EXPECT_EQ(sample().note, &note_nothing);
  EXPECT_EQ(sample().name, &no_name);
  EXPECT_EQ(sample().lent_handle, nullptr);
  ASSERT_EQ(refusal_messages.size(), 1u);
  EXPECT_NE(refusal_messages[0].find("service table sample"), std::string::npos) << refusal_messages[0];
  EXPECT_NE(refusal_messages[0].find("sample_services"), std::string::npos) << refusal_messages[0];

  // An installer taking its members back through install (the table in
  // force less its members, or nothing) is a removal, not refused; neither
  // is putting again what is in force.
  sample.reset();
  ASSERT_TRUE(sample.install({count_three, note_value, nullptr, nullptr}));
  sample_services less = sample();
  less.note = nullptr;
  EXPECT_TRUE(sample.install(less));
  EXPECT_EQ(sample().note, &note_nothing);
  EXPECT_EQ(sample().count, &count_three);
  EXPECT_TRUE(sample.install(sample()));
  EXPECT_TRUE(sample.install({}));
  EXPECT_TRUE(sample.at_default());
  EXPECT_EQ(refusal_messages.size(), 1u);

  // Taken back, the table takes an installer again; so does one whose
  // members were all reset one by one.
  sample.reset();
  EXPECT_TRUE(sample.install({nullptr, note_value, nullptr, nullptr}));
  sample.reset(&sample_services::note);
  EXPECT_TRUE(sample.install({nullptr, nullptr, named, nullptr}));
  EXPECT_EQ(sample().name, &named);
}

// An install that leaves the table at its defaults (nothing, or the defaults
// themselves) leaves nothing to refuse a later one over.
TEST_F(ServiceTableRefusal, AnInstallOfTheDefaultsIsNoInstaller) {
  EXPECT_TRUE(sample.install({}));
  EXPECT_TRUE(sample.install(defaults));
  EXPECT_TRUE(sample.install({count_three, nullptr, nullptr, nullptr}));
  EXPECT_TRUE(refusal_messages.empty());
}

// With refusal off (every program that does not turn it on, and the tests)
// a second install goes ahead as it always did.
TEST_F(ServiceTable, WithoutRefusalASecondInstallGoesAhead) {
  ASSERT_FALSE(service_table_entry::refusing_second_installer());
  EXPECT_TRUE(sample.install({count_three, nullptr, nullptr, nullptr}));
  EXPECT_TRUE(sample.install({nullptr, note_value, nullptr, nullptr}));
  EXPECT_EQ(sample().count, &count_none);
  EXPECT_EQ(sample().note, &note_value);
}

// A test stands in for an installed table, and scopes nest, while refusal is
// on: a scope is no second installer, and each puts back, in reverse order,
// exactly what was in force when it came, the installer's table last.
TEST_F(ServiceTableRefusal, NestedScopesReplaceAnInstalledTableAndRestoreInOrder) {
  int handle = 0;
  ASSERT_TRUE(sample.install({nullptr, note_value, nullptr, nullptr}));
  {
    scoped_install outer(sample, {count_three, nullptr, nullptr, nullptr});
    EXPECT_EQ(sample().count, &count_three);
    EXPECT_EQ(sample().note, &note_nothing);
    {
      scoped_install middle(sample, {nullptr, nullptr, named, nullptr});
      {
        scoped_install inner(sample, {nullptr, nullptr, nullptr, &handle});
        EXPECT_EQ(sample().lent_handle, &handle);
        EXPECT_EQ(sample().name, &no_name);
      }
      EXPECT_EQ(sample().name, &named);
      EXPECT_EQ(sample().lent_handle, nullptr);
      EXPECT_EQ(sample().count, &count_none);
    }
    EXPECT_EQ(sample().count, &count_three);
    EXPECT_EQ(sample().name, &no_name);
    // Inside a scope the installer's own install is still a second one.
    EXPECT_FALSE(sample.install({nullptr, nullptr, named, nullptr}));
    EXPECT_EQ(sample().name, &no_name);
  }
  EXPECT_EQ(sample().note, &note_value);
  EXPECT_EQ(sample().count, &count_none);
  EXPECT_EQ(refusal_messages.size(), 1u);
  // A scope over the defaults leaves them, so the installer may come after.
  { scoped_install fake(sample, {count_three, nullptr, nullptr, nullptr}); }
  sample.reset();
  { scoped_install fake(sample, {count_three, nullptr, nullptr, nullptr}); }
  EXPECT_TRUE(sample.at_default());
  EXPECT_TRUE(sample.install({count_three, nullptr, nullptr, nullptr}));
}

struct quiet_services {
  bool (*ready)(const char* name);
  float (*seconds)();
  void* (*find)(uint32_t hash, void** where);
  void (*note)(int32_t value);
};

TEST(ServiceTableDefaults, AnsweringNothingAnswersFalseZeroAndNullAndDoesNothing) {
  constexpr quiet_services quiet = answering_nothing<quiet_services>();
  EXPECT_FALSE(quiet.ready("x"));
  EXPECT_EQ(quiet.seconds(), 0.0f);
  void* where = &noted;
  EXPECT_EQ(quiet.find(5, &where), nullptr);
  EXPECT_EQ(where, &noted);  // outputs are left alone
  quiet.note(3);
  // One function per signature: a table's members of one signature share it.
  EXPECT_EQ(quiet.seconds, (&no_answer<float>));
}

// A table holds pointers only: a flag or a count could not be told apart from
// a member left unset.
struct with_flag {
  void (*f)();
  bool flag;
};
struct with_count {
  void (*f)();
  uint32_t count;
};
struct with_data_pointer {
  void (*f)();
  const char* text;
};
static_assert(service_struct<sample_services>);
static_assert(service_struct<with_data_pointer>);
static_assert(!service_struct<with_flag>);
static_assert(!service_struct<with_count>);
static_assert(!service_struct<int>);

}  // namespace
