#include "ai/slim/text/parse/slim_text_services.h"

#include <gtest/gtest.h>

#include "ai/slim/text/parse/symbol_table.h"
#include "core/base/service_table.h"
#include "resources/handlers/resource_handlers.h"

namespace {

// The list loader's "parsed already?" is the file registry of the table of
// the main package load: names match in any case, and nothing is parsed
// before a table exists or after it is gone.
TEST(SlimTextServices, ListLoaderAsksTheFileRegistry) {
  resource_handler_services s = {};
  slim_text_fill_resource_services(s);
  scoped_install<resource_handler_services> installed(resource_handler, s);
  auto parsed = [](const char* name) { return resource_handler().slim_system_has_machine(name); };

  EXPECT_FALSE(parsed("guard"));
  symbol_table& t = symbol_table::create();
  EXPECT_FALSE(parsed("guard"));
  t.register_file("guard");
  for (const char* name : {"guard", "GUARD", "Guard"}) EXPECT_TRUE(parsed(name)) << name;
  EXPECT_FALSE(parsed("thief"));
  EXPECT_FALSE(parsed(nullptr));
  symbol_table::destroy();
  EXPECT_FALSE(parsed("guard"));
}

}  // namespace
