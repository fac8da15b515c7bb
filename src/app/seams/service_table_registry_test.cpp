#include "app/seams/service_table_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "app/seams/seam_report.h"
#include "core/base/render_skip.h"
#include "core/base/service_table_list.h"

namespace {

// The generator reads member names from the headers: a name it missed or
// one it took twice (a declarator it misread) shows as a count that is not
// the struct's size in pointers (the table's members() is sizeof the struct
// over sizeof a pointer).
TEST(ServiceTableRegistry, EachRowNamesEveryMemberOfItsStruct) {
  // The tables fold into fewer as their providers answer them whole; the
  // engine still has dozens, and a generator that lost a library's would
  // show far fewer.
  ASSERT_GT(service_table_rows().size(), 30u);
  std::set<std::string> tables;
  for (const service_table_row& row : service_table_rows()) {
    SCOPED_TRACE(row.table);
    EXPECT_EQ(row.member_count, row.entry->members());
    std::set<std::string> names(row.members, row.members + row.member_count);
    EXPECT_EQ(names.size(), row.member_count) << "a member named twice";
    EXPECT_TRUE(tables.insert(row.table).second) << "a table listed twice";
    EXPECT_NE(std::strlen(row.library), 0u);
  }
}

TEST(ServiceTableRegistry, DescribingListsEveryTableWithItsNames) {
  service_tables_describe();
  std::set<const service_table_entry*> listed;
  for (const service_table_entry* t = service_table_entry::first_listed(); t != nullptr; t = t->next_listed())
    listed.insert(t);
  for (const service_table_row& row : service_table_rows()) {
    SCOPED_TRACE(row.table);
    EXPECT_TRUE(listed.count(row.entry));
    EXPECT_STREQ(row.entry->table(), row.table);
    EXPECT_STREQ(row.entry->library(), row.library);
    EXPECT_STREQ(row.entry->member_name(row.member_count - 1), row.members[row.member_count - 1]);
  }
}

bool reported_open(const seam_report& report, const char* table, const char* member) {
  for (const seam_line& l : report.open)
    if (l.table == table && l.member == member) return true;
  return false;
}

void add_no_frames(int32_t) {}

// A member is open while nobody installs it, whoever else installed the
// rest; a fake installed in a test closes it only while it stands.
TEST(SeamReport, AMemberIsOpenUntilInstalledAndAgainOnceTakenBack) {
  render_skip.reset();
  EXPECT_TRUE(reported_open(seam_report_take(), "render_skip", "add_frames"));
  {
    scoped_install<render_skip_services> fake(render_skip, {add_no_frames});
    const seam_report report = seam_report_take();
    EXPECT_FALSE(reported_open(report, "render_skip", "add_frames"));
    char line[128];
    seam_report_count_line(report, line, sizeof line);
    EXPECT_EQ(std::string(line), "seams: " + std::to_string(report.open.size()) + " open, " +
                                     std::to_string(report.declared.size()) + " declared");
  }
  EXPECT_TRUE(reported_open(seam_report_take(), "render_skip", "add_frames"));
}

// A declared member is listed apart with its reason and never counted open;
// every declaration in the tree names a member of a known table.
TEST(SeamReport, DeclaredDefaultsAreListedApartAndNameRealMembers) {
  const seam_report report = seam_report_take();
  EXPECT_TRUE(report.problems.empty()) << report.problems.front();
  EXPECT_FALSE(report.declared.empty());
  for (const seam_line& d : report.declared) {
    SCOPED_TRACE(d.table + "." + d.member);
    EXPECT_FALSE(d.reason.empty());
    EXPECT_FALSE(reported_open(report, d.table.c_str(), d.member.c_str()));
  }
  for (size_t i = 1; i < report.open.size(); ++i)
    EXPECT_LE(std::make_pair(report.open[i - 1].library, report.open[i - 1].table),
              std::make_pair(report.open[i].library, report.open[i].table));
}

const seam_member* member_of(const seam_report& report, const char* table, const char* member) {
  for (const seam_member& m : report.members)
    if (m.table == table && m.member == member) return &m;
  return nullptr;
}

// Every member of every table is listed once with where it stands: a
// member nobody installs is default, a fake makes it installed while it
// stands, a declared one at its default is declared; the printed lines say
// the same and none reads as an open seam's or the count's.
TEST(SeamReport, EveryMemberIsListedAsInstalledDefaultOrDeclared) {
  render_skip.reset();
  seam_report report = seam_report_take();
  size_t members = 0;
  for (const service_table_row& row : service_table_rows()) members += row.member_count;
  EXPECT_EQ(report.members.size(), members);
  const seam_member* skip = member_of(report, "render_skip", "add_frames");
  ASSERT_NE(skip, nullptr);
  EXPECT_EQ(skip->state, seam_member_state::at_default);
  EXPECT_EQ(skip->library, "core");
  for (const seam_line& d : report.declared) {
    const seam_member* m = member_of(report, d.table.c_str(), d.member.c_str());
    ASSERT_NE(m, nullptr) << d.table << "." << d.member;
    EXPECT_NE(m->state, seam_member_state::at_default) << d.table << "." << d.member;
  }
  ASSERT_FALSE(report.declared.empty());
  const seam_line declared = report.declared.front();
  {
    scoped_install<render_skip_services> fake(render_skip, {add_no_frames});
    report = seam_report_take();
    EXPECT_EQ(member_of(report, "render_skip", "add_frames")->state, seam_member_state::installed);
  }
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  seam_report_print_members(report, out);
  fclose(out);
  const std::string printed(text, size);
  free(text);
  EXPECT_EQ(printed.rfind("seams members: " + std::to_string(members) + "\n", 0), 0u);
  EXPECT_NE(printed.find("\nmember core render_skip.add_frames installed\n"), std::string::npos);
  const seam_member* d = member_of(report, declared.table.c_str(), declared.member.c_str());
  EXPECT_NE(printed.find("\nmember " + d->library + " " + d->table + "." + d->member + " " +
                         seam_member_state_name(d->state) + "\n"),
            std::string::npos);
  EXPECT_EQ(printed.find("\nopen "), std::string::npos);
  EXPECT_EQ(printed.find("\nseams: "), std::string::npos);
}

}  // namespace
