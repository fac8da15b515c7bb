#pragma once
// For the tests of the mission memory manager and of the natives over it:
// a resource system whose partitions 3 and 10 cut their slots from heaps
// (four of 64 KB), as the mission and spawn packs' partitions do, and a
// manager of the fixture's own as the process-wide one.

#include <gtest/gtest.h>

#include <string>

#include "resources/packs/pack_test_support.h"
#include "world/peds/mission_memory_manager.h"

namespace mission_memory_test {

class fixture : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    g_mission_memory_manager = &manager;
  }
  void TearDown() override {
    system_test::TearDown();
    g_mission_memory_manager = nullptr;
  }

  // A pack of one text resource, listed in the table of contents.
  void add_pack(const char* name, const std::string& text = "note") {
    pack_writer w;
    w.add("note.TXT", 3, text_resource_image(text));
    root_.add_pack(name, w.build(), 3);
  }
  // The table written with the two partitions and the system started.
  void start_partitions() {
    toc_layout layout;
    for (uint32_t i : {3u, 10u}) {
      layout.partitions[i].kind = 2;
      layout.partitions[i].slot_size[0] = 0x10000;
      layout.partitions[i].slot_count = 4;
    }
    root_.toc.layouts.push_back(layout);
    root_.toc.pool_size[0] = layout_pool_size(layout);
    ASSERT_TRUE(root_.write_toc());
    resource_system_start();
    ASSERT_NE(resource_partition_get(3), nullptr);
    ASSERT_NE(resource_partition_get(10), nullptr);
  }

  mission_memory_manager manager;
};

}  // namespace mission_memory_test
