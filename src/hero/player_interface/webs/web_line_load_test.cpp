// The web lines and dangles as the hero's image loads them: their strands'
// records lie inside them and their strands' streams follow each.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ai/tentacle/tentacle_state.h"
#include "core/base/service_table.h"
#include "entity/entity_image.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/hero_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/effects/ise_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

// The writer's standalone hero image, loaded in place (null when refused)
// and released at the end.
struct web_load {
  fixture_buffer bytes;
  quellan_dvx_player_interface* pi;
  explicit web_load(const hero_image& img) : bytes(hero_interface_image(img)) {
    pi = mash_fixup_resource<quellan_dvx_player_interface>(&bytes[0], static_cast<uint32_t>(bytes.size()));
  }
  ~web_load() {
    if (pi != nullptr) pi->release_members();
  }
  bool in_image(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= bytes.data() && b < bytes.data() + bytes.size();
  }
};

tentacle_image strand_with(uint32_t points, const char* material, float rest_length) {
  tentacle_image t = web_strand_default();
  for (uint32_t i = 0; i < points; ++i) t.points.push_back({0.0f, -static_cast<float>(i + 1), 0.0f});
  t.saved_points = t.points;
  t.material = material;
  t.rest_length = rest_length;
  return t;
}

bool listed(const tentacle_state* t) {
  for (const tentacle_state* at = tentacles().head; at != nullptr; at = at->list_next)
    if (at == t) return true;
  return false;
}

class WebLineLoad : public entity_test::world_fixture {
 protected:
  static void SetUpTestSuite() {
    bind_entity_mash_classes();
    bind_interface_mash_classes();
    bind_game_axis_mash_classes();
    bind_trick_move_mash_classes();
    bind_hero_player_mash_classes();
    register_mash_classes();
  }
  scoped_install<player_interface_setup_services> setup{player_interface_setup, player_interface_setup_answers()};
};

TEST_F(WebLineLoad, EachLinesStrandAndCurlAndEachDanglesStrandAreReadFromTheStreamBehindIt) {
  // Strands that differ from one another and from a fresh tentacle, so a
  // stream read for the wrong object (or not read) shows.
  hero_image img;
  img.web_strands[0][0] = strand_with(5, "web_silk", 3.0f);
  img.web_strands[0][1] = strand_with(2, "web_curl", 0.5f);
  img.web_strands[1][0] = strand_with(7, "", 4.0f);
  img.web_strands[1][1].with_style = false;
  img.dangle_strands[3] = strand_with(4, "dangle_silk", 6.0f);
  img.dangle_strands[7] = strand_with(1, "last", 2.0f);
  const size_t listed_before = tentacles().count;
  web_load h(img);
  ASSERT_NE(h.pi, nullptr);
  web_line* const* w = h.pi->webs;
  web_dangle* const* d = h.pi->web_dangles;
  ASSERT_NE(w[0], nullptr);
  ASSERT_NE(w[1], nullptr);

  struct expected {
    const char* what;
    const tentacle_state* t;
    uint32_t points;
    const char* material;  // null: no style
    float rest_length;
  };
  const expected rows[] = {
      {"line 0 strand", &w[0]->strand, 5, "web_silk", 3.0f},
      {"line 0 curl", &w[0]->curl, 2, "web_curl", 0.5f},
      {"line 1 strand", &w[1]->strand, 7, "", 4.0f},
      {"line 1 curl", &w[1]->curl, 0, nullptr, 1.0f},
      {"dangle 0 strand", &d[0]->strand, 0, "", 1.0f},
      {"dangle 3 strand", &d[3]->strand, 4, "dangle_silk", 6.0f},
      {"dangle 7 strand", &d[7]->strand, 1, "last", 2.0f},
  };
  for (const expected& r : rows) {
    EXPECT_EQ(r.t->point_count(), r.points) << r.what;
    EXPECT_FLOAT_EQ(r.t->rest_length, r.rest_length) << r.what;
    if (r.material == nullptr) {
      EXPECT_EQ(r.t->style, nullptr) << r.what;
    } else if (r.t->style != nullptr) {
      EXPECT_TRUE(h.in_image(r.t->style)) << r.what;
      const char* text = r.t->style->material.c_str();
      EXPECT_EQ(std::string(text != nullptr ? text : ""), r.material) << r.what;
    } else {
      ADD_FAILURE() << r.what << ": no style";
    }
    if (r.points != 0 && r.t->point_count() == r.points) {
      EXPECT_TRUE(h.in_image(r.t->points.data)) << r.what;
      EXPECT_FLOAT_EQ(r.t->points.data[r.points - 1].y, -static_cast<float>(r.points)) << r.what;
    }
    // Fixed up as loaded tentacles: listed, no longer marked as made at run
    // time.
    EXPECT_TRUE(listed(r.t)) << r.what;
    EXPECT_EQ(r.t->flags & tentacle_state::flag_runtime, 0u) << r.what;
  }
  // The teardown gives every strand back to the list and frees nothing that
  // lies in the image.
  h.pi->release_members();
  h.pi = nullptr;
  EXPECT_EQ(tentacles().count, listed_before);
}

TEST_F(WebLineLoad, AnOlderImageWhoseWebsCarryNoStrandStreamsIsRefusedWithAReport) {
  hero_image img;
  img.strand_streams = false;
  debug_capture capture;
  web_load h(img);
  EXPECT_EQ(h.pi, nullptr);
  EXPECT_NE(capture.text().find("quellan_dvx_player_interface: its image cannot be read"), std::string::npos)
      << capture.text();
}

TEST_F(WebLineLoad, AStrandStreamCutShortAnywhereIsRefusedAndLeavesNoTentacleListed) {
  // Cut inside line 1's curl stream and inside the last dangle's stream.
  const std::vector<hero_image_part> parts = hero_image_parts(hero_image());
  const size_t listed_before = tentacles().count;
  for (const hero_image_part& p : parts) {
    if (p.name != "web line 1" && p.name != "dangle 7") continue;
    hero_image img;
    img.truncate_at = p.end - 3;
    debug_capture capture;
    web_load h(img);
    EXPECT_EQ(h.pi, nullptr) << p.name;
    EXPECT_NE(capture.text().find("its image cannot be read"), std::string::npos) << p.name;
    EXPECT_EQ(tentacles().count, listed_before) << p.name;
  }
}

}  // namespace
