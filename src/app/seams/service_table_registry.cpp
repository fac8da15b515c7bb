/*
 * Joins the libraries' generated rows into one list, built on first use and kept for the whole
 * run, and uses it to give each table its names.
 */
#include "app/seams/service_table_registry.h"

#include <vector>

// Each library's rows, in the generated service_tables_<library>.cpp.
#define SERVICE_TABLE_LIBRARY(library) extern const std::span<const service_table_row> service_table_rows_##library;
#include "app/seams/service_table_libraries.inc"
#undef SERVICE_TABLE_LIBRARY

std::span<const service_table_row> service_table_rows() {
  // Rows are appended in the order the .inc names the libraries, so the sorting by library rests
  // on that file.
  static const std::vector<service_table_row> rows = [] {
    std::vector<service_table_row> all;
#define SERVICE_TABLE_LIBRARY(library) \
  all.insert(all.end(), service_table_rows_##library.begin(), service_table_rows_##library.end());
#include "app/seams/service_table_libraries.inc"
#undef SERVICE_TABLE_LIBRARY
    return all;
  }();
  return rows;
}

void service_tables_describe() {
  for (const service_table_row& row : service_table_rows()) {
    if (row.entry->table() == nullptr) row.entry->describe(row.library, row.table, row.members);
  }
}
