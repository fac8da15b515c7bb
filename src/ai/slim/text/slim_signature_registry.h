// The class words a behaviour text may use to make objects: every state,
// value-constructor, sense and command class registered as a keyword with
// its parameter count and the default values of its trailing parameters.
// Registration runs once per symbol table, at the first word no lookup
// finds, so the defaults (behaviour text themselves) see the names the
// texts parsed before declared.
#pragma once

#include "ai/slim/text/slim_tables.h"

class slim_parser;
struct slim_symbol;

// Sets the table's registered flag first, so nothing inside triggers it
// again; registers the classes (states, value constructors, senses,
// commands, each inside scope "slim") and then the type names, from the
// root; the scope stack is restored afterwards. Defaults naming something
// not declared yet stay empty, and one finding lists them.
void register_class_signatures(slim_parser& parser);

// One class: a keyword of the root whose values hold one default per
// parameter (kind -1 where it has none), parsed in scope "slim::<internal
// name>"; a value constructor also gets its accepted-kind masks, and a
// later overload is linked right behind the head of its public name. The
// keyword's address is its row, so a builder finds the class's public name
// and group from a matched signature.
slim_symbol* register_signature(slim_parser& parser, const slim_signature_row& row);
