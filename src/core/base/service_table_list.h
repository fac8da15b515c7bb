#pragma once
// The checks a shut-down test makes over every service table that has been
// installed at least once.

#include <string>
#include <vector>

#include "core/base/service_table.h"

// The services struct names of every table whose services in force are not
// all their defaults: empty once every installer has taken its table back.
std::vector<std::string> service_tables_not_at_default();
// Puts every listed table back at its defaults: a test that checks what a
// start-up and shut-down leave begins from there, whatever ran before it.
void service_tables_reset_all();
// The table's services struct name as the lists above give it ("x_services",
// with its namespace).
std::string service_table_type_name(const service_table_entry& table);
