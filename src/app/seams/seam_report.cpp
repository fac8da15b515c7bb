/*
 * Walks the described service tables and sorts their members into open, declared and installed,
 * then prints the result as lines of text. A report can be taken directly with seam_report_take,
 * or by a watch that waits for the end of a world frame. The watch is a frame observer whose state
 * lives in one file-wide object, which also keeps the report it took.
 */
#include "app/seams/seam_report.h"

#include <cstring>
#include <optional>

#include "app/seams/service_table_registry.h"
#include "app/world_frame/frame_observers.h"

namespace {

// Unnamed members are passed over, and index is written only when the name is found.
bool member_named(const service_table_entry& table, const char* member, size_t* index) {
  for (size_t i = 0; i < table.members(); ++i) {
    const char* name = table.member_name(i);
    if (name != nullptr && std::strcmp(name, member) == 0) {
      *index = i;
      return true;
    }
  }
  return false;
}

struct watch_state {
  void (*then)() = nullptr;
  bool watching = false;
  std::optional<seam_report> taken;
};
watch_state watch;

void take_at_world_frame_end(world*, float) {
  // The observer stays registered after it fires, so a report already taken is what stops later
  // frames from taking another.
  if (!watch.watching || watch.taken) return;
  watch.taken = seam_report_take();
  // The report is stored before this call, so the callback can already read it through
  // seam_report_taken().
  if (watch.then != nullptr) watch.then();
}

}  // namespace

seam_report seam_report_take() {
  // This must come first: a table that has not been described has a null name, and the loop below
  // would report its declarations as problems.
  service_tables_describe();
  seam_report report;
  for (const service_default_declared* d = service_default_declared::first(); d != nullptr; d = d->next()) {
    const service_table_entry& table = d->table();
    size_t index = 0;
    if (table.table() == nullptr || !member_named(table, d->member(), &index))
      report.problems.push_back(std::string("declared default ") + (table.table() ? table.table() : table.name()) +
                                "." + d->member() + " names no member of a known table");
  }
  // Matches the table by address and the member by text; if a member were declared twice, the
  // first in the list would win.
  auto declaration = [](const service_table_entry& table, const char* member) -> const service_default_declared* {
    for (const service_default_declared* d = service_default_declared::first(); d != nullptr; d = d->next())
      if (&d->table() == &table && std::strcmp(d->member(), member) == 0) return d;
    return nullptr;
  };
  // Rows come sorted by library and table, members in the struct's order.
  for (const service_table_row& row : service_table_rows()) {
    const service_table_entry& table = *row.entry;
    for (size_t i = 0; i < table.members(); ++i) {
      const char* member = table.member_name(i);
      if (member == nullptr) continue;
      const service_default_declared* d = declaration(table, member);
      const bool at_default = table.member_at_default(i);
      // A declaration counts here even when something is installed over the default. Such a member
      // is in the declared list, yet its state below is installed, so the declared count can
      // exceed the number of members whose state is declared.
      if (d != nullptr) {
        report.declared.push_back({row.library, row.table, member, d->reason()});
      } else if (at_default) {
        report.open.push_back({row.library, row.table, member, {}});
      }
      const seam_member_state state = !at_default    ? seam_member_state::installed
                                      : d != nullptr ? seam_member_state::declared
                                                     : seam_member_state::at_default;
      report.members.push_back({row.library, row.table, member, state});
    }
  }
  return report;
}

void seam_report_print(const seam_report& report, FILE* out) {
  for (const seam_line& l : report.open)
    fprintf(out, "open %s %s.%s\n", l.library.c_str(), l.table.c_str(), l.member.c_str());
  for (const seam_line& l : report.declared)
    fprintf(out, "declared %s %s.%s: %s\n", l.library.c_str(), l.table.c_str(), l.member.c_str(), l.reason.c_str());
  for (const std::string& p : report.problems) fprintf(out, "seams: %s\n", p.c_str());
}

const char* seam_member_state_name(seam_member_state state) {
  switch (state) {
    case seam_member_state::installed:
      return "installed";
    case seam_member_state::declared:
      return "declared";
    case seam_member_state::at_default:
      // Leaves the switch for the shared return below, which also keeps a value outside the enum
      // from running off the end.
      break;
  }
  return "default";
}

void seam_report_print_members(const seam_report& report, FILE* out) {
  fprintf(out, "seams members: %zu\n", report.members.size());
  for (const seam_member& m : report.members)
    fprintf(out, "member %s %s.%s %s\n", m.library.c_str(), m.table.c_str(), m.member.c_str(),
            seam_member_state_name(m.state));
}

void seam_report_count_line(const seam_report& report, char* out, size_t size) {
  snprintf(out, size, "seams: %zu open, %zu declared", report.open.size(), report.declared.size());
}

void seam_report_watch(void (*then)()) {
  watch.then = then;
  watch.watching = true;
  // Dropping the old report lets a new watch take a fresh one, and ends the life of any pointer
  // seam_report_taken() gave out before.
  watch.taken.reset();
  frame_observer_add(frame_point_world_frame_end, &take_at_world_frame_end);
}

// The taken report is kept, so it can still be read after the watch ends.
void seam_report_unwatch() {
  frame_observer_remove(&take_at_world_frame_end);
  watch.watching = false;
  watch.then = nullptr;
}

const seam_report* seam_report_taken() { return watch.taken ? &*watch.taken : nullptr; }
