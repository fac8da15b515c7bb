#pragma once
// Every service table of the tree, named: the rows gen_service_table_names.py
// writes from the headers (service_tables_<library>.cpp, one a library). Describing them lists every table from start-up,
// each with its library and its members' names, so the open-seam report can
// walk them all, installed or not.

#include <cstddef>
#include <span>

#include "core/base/service_table.h"

struct service_table_row {
  const char* library;  // the area folder whose header declares the table
  const char* table;
  service_table_entry* entry;
  const char* const* members;
  size_t member_count;
};

// Sorted by library, then table.
std::span<const service_table_row> service_table_rows();
// Describes every row's table (names it and lists it). Idempotent.
void service_tables_describe();
