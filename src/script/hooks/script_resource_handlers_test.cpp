#include "script/hooks/script_resource_handlers.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/debug_capture.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "script/script_manager.h"

namespace {

// An executable or a variable file whose directory entry gives it no bytes
// is reported against its pack and recorded as refused, as a damaged one
// is: left to itself the script would just be missing.
TEST(ScriptResourceHandlers, AnEntryOfNoBytesIsReportedAndRecordedAgainstItsPack) {
  install_script_resource_handlers();
  resource_refusals_clear();
  debug_capture capture;
  pack_writer w;
  w.add("empty.PCSX", script_executable_type, {});
  w.add("master.PCGV", script_game_vars_type, {});
  {
    pack_test::loaded_pack pack(w);
    EXPECT_FALSE(pack.slot.load_step(nullptr));
    EXPECT_TRUE(capture.contains("of pack test: its entry holds no bytes; it is left out")) << capture.text();
    resource_refusal first;
    EXPECT_EQ(resource_refusals_in("test", &first), 2u);
    EXPECT_EQ(first.name, compute_string_hash("empty"));
    EXPECT_EQ(first.type, script_executable_type);
    EXPECT_FALSE(pack.slot.unload_step(nullptr));  // nothing was loaded, nothing to release
  }
  resource_refusals_clear();
  resource_handler_table_reset();
}

}  // namespace
