#include "app/seams/service_table_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "app/seams/seam_report.h"
#include "core/base/render_skip.h"

namespace {

// The generator reads member names from the headers: a name it missed or
// one it took twice (a declarator it misread) shows as a count that is not
// the struct's size in pointers (the table's members() is sizeof the struct
// over sizeof a pointer).
TEST(ServiceTableRegistry, EachRowNamesEveryMemberOfItsStruct) {
  ASSERT_GT(service_table_rows().size(), 200u);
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

}  // namespace
