// Registering the vocabulary the system declares before any behaviour text
// is read: native function names, named constants and type names, each from
// rows in registration order. The row tables themselves live beside the
// classes they describe; these functions take them as arguments.
#pragma once

#include <cstdint>

#include "ai/slim/text/slim_tables.h"
#include "ai/slim/text/parse/symbol_table.h"

// Each row a SYM_FUNCTION holding the runtime function's address, in the
// scope its qualified name gives.
void register_native_functions(symbol_table& table, slim_table<slim_function_row> rows);
// Each row a SYM_ENUM_VALUE, in table order; "::NAME" is the root's. A name
// given twice keeps its first value.
void register_enum_constants(symbol_table& table, slim_table<slim_constant_row> rows);
// A type name and one literal kind it accepts: the first registration of the
// name defines a SYM_TYPE with the declaration handler (a name without a
// qualifier lives in the root), later ones add the kind to its values (an
// ENUM value whose text is the kind's name and whose data its code).
slim_symbol* register_type(symbol_table& table, const char* type_name, int32_t literal_kind,
                           slim_parse_handler declaration);

// The functions first, then the constants, as a new table registers them.
void register_predeclared(symbol_table& table, slim_table<slim_function_row> functions,
                          slim_table<slim_constant_row> constants);

// Every symbol table the main package load makes registers the system's own
// vocabulary (the native function and constant tables); the AI installs this
// at start-up.
void install_slim_predeclared_vocabulary();
