// The tentacle interface's packed form: the object, its tentacle list (each
// description behind its 0xA1 fill, then its material text, point names,
// member slots and layer descriptions) and the three run-time vectors; what
// a load resets; bad images; and an interface that comes with its creature
// and lays its tubes along the creature's members.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/polytube/polytube.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/interfaces/interface_writer_tentacle.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "interfaces/tentacle_interface.h"

namespace {

namespace l = tentacle_interface_layout;

using loaded = loaded_interface_image<tentacle_interface>;
using TentacleImage = interface_image_test;

// One tentacle of material "m" with one point "a" (hash 97) and one layer,
// written by hand: the object at 16, its slot, the description at 120, the
// text, the name, the 172-byte layer; the counts in C.
std::vector<uint8_t> hand_image() {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(416);  // end of the data stream
  b.u32(0);
  const size_t object = b.zeros(100);
  b.patch_u32(object, compute_string_hash("tentacle_interface"));
  b.patch_u32(object + 8, 0x4444);   // a stale owner
  b.patch_u8(object + 28, 1);        // the list owns its elements
  b.patch_u32(object + 80, 0);       // style index
  b.patch_u32(object + 84, 9);       // a stale start count
  b.patch_u8(object + 88, 1);        // a stale retract flag
  b.zeros(4);                        // the slot
  const size_t info = b.size();
  EXPECT_EQ(info, 120u);
  b.zeros(116);
  b.patch_u32(info, compute_string_hash("tentacle_interface::tentacle_info"));
  b.patch_u32(info + 4, 0x1234);     // a stale material hash
  b.patch_f32(info + 20, 0.2f);      // start width
  b.patch_f32(info + 24, 0.05f);     // end width
  b.patch_f32(info + 28, 50.0f);     // base value
  b.patch_f32(info + 36, 9.0f);      // a stale run value
  b.patch_u32(info + 92, 3);         // render kinds
  b.patch_u32(info + 96, 1);
  b.patch_u8(info + 101, 1);         // pointed end
  b.patch_u8(info + 103, 1);         // collide
  b.text("m");
  b.align(4);
  b.u32(97);                         // the point name "a"
  const size_t layer = b.size();
  EXPECT_EQ(layer, 244u);
  b.zeros(172);
  b.patch_f32(layer, 1.5f);          // width_a
  b.patch_f32(layer + 64, 0.9f);     // shrink_base
  b.patch_f32(layer + 68, 7.0f);     // the first layer parameter
  b.patch_f32(layer + 136, 0.5f);    // colour_a red
  b.patch_u8(layer + 168, 1);        // flag_a
  b.align(16);
  EXPECT_EQ(b.size(), 416u);
  for (uint32_t count : {1u, 1u, 1u, 0u, 1u, 0u, 0u, 0u}) b.u32(count);
  return b.bytes;
}

tentacle_interface_desc hand_desc() {
  tentacle_info_desc t;
  t.material = "m";
  t.material_word = 0x1234;
  t.start_width = 0.2f;
  t.end_width = 0.05f;
  t.base_value = 50.0f;
  t.point_names = {"a"};
  t.render_kind_a = 3;
  t.render_kind_b = 1;
  t.pointed_end = 1;
  t.collide = 1;
  tube_layer_desc layer;
  layer.width_a = 1.5f;
  layer.width_b = 0.0f;
  layer.width_factor = 0.0f;
  layer.shrink_base = 0.9f;
  layer.parameters[0] = 7.0f;
  layer.colour_a[0] = 0.5f;
  layer.colour_a[1] = layer.colour_a[2] = layer.colour_a[3] = 0.0f;
  layer.colour_b[0] = layer.colour_b[1] = layer.colour_b[2] = layer.colour_b[3] = 0.0f;
  layer.flag_a = 1;
  t.layers = {layer};
  tentacle_interface_desc d;
  d.tentacles = {t};
  return d;
}

TEST_F(TentacleImage, AHandWrittenImagePinsTheLayoutAndALoadResetsTheRunTimeState) {
  const std::vector<uint8_t> bytes = hand_image();
  const uint32_t before = tentacle_interface_registry_count();
  {
    loaded hand(bytes);
    tentacle_interface* t = hand.object;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tentacle_interface_registry_count(), before + 1);
    EXPECT_EQ(t->owner, nullptr);
    EXPECT_EQ(t->tentacle_count_at_start, 0u);
    EXPECT_EQ(t->retract, 0);
    EXPECT_TRUE(t->tubes.empty());
    ASSERT_EQ(t->tentacle_count(), 1u);
    const tentacle_interface::tentacle_info* info = t->info(0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(info) - reinterpret_cast<const uint8_t*>(t), 104);
    EXPECT_EQ(info->material, string_hash("m").value) << "the hash follows the text";
    EXPECT_STREQ(info->material_text.c_str(), "m");
    EXPECT_FLOAT_EQ(info->start_width, 0.2f);
    EXPECT_FLOAT_EQ(info->end_width, 0.05f);
    for (float v : {info->target_pct, info->current_pct, info->start_pct}) EXPECT_FLOAT_EQ(v, 50.0f);
    ASSERT_EQ(info->point_names.size(), 1u);
    EXPECT_EQ(info->point_names[0], 97u);
    EXPECT_TRUE(info->point_members.empty());
    EXPECT_EQ(info->render_kind_a, 3u);
    EXPECT_EQ(info->pointed_end, 1);
    EXPECT_EQ(info->collide, 1);
    ASSERT_EQ(info->layers.size(), 1u);
    const tube_layer_description& d = info->layers[0];
    EXPECT_FLOAT_EQ(d.width_a, 1.5f);
    EXPECT_FLOAT_EQ(d.shrink_base, 0.9f);
    EXPECT_FLOAT_EQ(d.layer_parameters[0], 7.0f);
    EXPECT_FLOAT_EQ(d.colour_a.r, 0.5f);
    EXPECT_EQ(d.flag_a, 1);
  }
  EXPECT_EQ(tentacle_interface_registry_count(), before);

  const std::vector<uint8_t> written = tentacle_interface_schema(hand_desc()).image();
  ASSERT_EQ(written.size(), bytes.size());
  // The stale words the hand image carries are the run-time ones a writer
  // leaves zero.
  std::vector<uint8_t> hand_clean = bytes;
  for (size_t at : {size_t{16 + 8}, size_t{16 + 84}, size_t{16 + 88}, size_t{120 + 36}}) {
    const uint32_t zero = 0;
    std::memcpy(&hand_clean[at], &zero, at == 16 + 88 ? 1 : 4);
  }
  EXPECT_EQ(written, hand_clean);
}

TEST_F(TentacleImage, BadImagesAreReportedAndLoadNothing) {
  const std::vector<uint8_t> whole = tentacle_interface_schema(hand_desc()).image();
  std::vector<std::vector<uint8_t>> bad;
  for (size_t cut : {size_t{1}, size_t{12}, size_t{40}}) bad.emplace_back(whole.begin(), whole.end() - cut);
  // A layer count whose records cannot fit.
  std::vector<uint8_t> huge = whole;
  const uint32_t many = 0x00FFFFFF;
  std::memcpy(&huge[huge.size() - 16], &many, 4);
  bad.push_back(huge);
  const uint32_t before = tentacle_interface_registry_count();
  for (size_t k = 0; k < bad.size(); ++k) {
    debug_capture capture;
    loaded image(bad[k]);
    EXPECT_EQ(image.object, nullptr) << k;
    EXPECT_GE(capture.count(), 1u) << k;
    EXPECT_EQ(tentacle_interface_registry_count(), before) << k;
  }
}

using TentacleWithItsCreature = interface_entity_image_test;

// The creature's members "root" at x 1 and "tip" at x 4: the tube runs
// through both, tapered, in the layer's shape, and goes with the creature.
TEST_F(TentacleWithItsCreature, TheLoadedInterfaceLaysItsTubesAlongTheMembers) {
  tentacle_interface_desc d;
  tentacle_info_desc t;
  t.material = "tentacle_skin";
  t.start_width = 0.2f;
  t.end_width = 0.0f;
  t.base_value = 100.0f;
  t.point_names = {"root", "missing", "tip"};
  d.tentacles = {t};

  conglomerate_image_contents c;
  c.base.id = string_hash("creature").value;
  c.base.flags = entity_base::flag_visible;
  c.base.interface_table = true;
  c.base.interfaces = {tentacle_interface_schema(d).table_entry()};
  std::vector<std::pair<uint32_t, float>> members = {{string_hash("root").value, 1.0f},
                                                     {string_hash("tip").value, 4.0f}};
  conglomerate_image_add_flat_members(c, members);
  fixture_buffer image(conglomerate_image_write(c));
  entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  tentacle_interface* t_ifc = entity_tentacle_interface(e);
  ASSERT_NE(t_ifc, nullptr);
  EXPECT_EQ(t_ifc->owner, e);
  EXPECT_EQ(t_ifc->tentacle_count_at_start, 1u);
  polytube* p = t_ifc->tube(0);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->point_count(), 2u);
  EXPECT_FLOAT_EQ(p->geometry.points[0].x, 1.0f);
  EXPECT_FLOAT_EQ(p->geometry.points[1].x, 4.0f);
  EXPECT_EQ(t_ifc->info(0)->point_members[1], nullptr);
  ASSERT_EQ(p->strands_used, 1);
  EXPECT_FLOAT_EQ(p->strand_ptrs[0]->widths[0].a, 0.2f);
  EXPECT_FLOAT_EQ(p->strand_ptrs[0]->widths[1].a, 0.0f);
  tentacle_interfaces_frame_advance(0.01f);
  EXPECT_FLOAT_EQ(p->width_scale, 1.0f);
  EXPECT_TRUE(p->is_visible_now());
  const uint32_t live = tentacle_interface_registry_count();
  e->release_members();
  EXPECT_EQ(tentacle_interface_registry_count(), live - 1);
}

}  // namespace
