// The gun loaded in place from a pack: its description read where the
// stored layout puts it, the effect records and both beam descriptions with
// their second textures, the run-time words reset by the fix-up, the class
// bound for loads, the layout pinned by hand-written bytes, and cut-off
// images refused without loading anything.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "fixtures/interfaces/weapons/interface_writer_gun.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "interfaces/runtime/interface_image_test_support.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/classes/register_mash_classes.h"
#include "world/weapons/weapon_interface.h"

namespace {

namespace l = gun_weapon_layout;
namespace bl = beam_description_layout;
using loaded = loaded_interface_image<gun_weapon_interface>;

static_assert(offsetof(gun_weapon_interface, damage) == l::damage);
static_assert(offsetof(gun_weapon_interface, script_function) == l::script_function);
static_assert(offsetof(gun_weapon_interface, fire_fx) == l::effects);
static_assert(offsetof(gun_weapon_interface, shot_beam) == l::shot_beam);
static_assert(offsetof(gun_weapon_interface, sight_beam) == l::sight_beam);
static_assert(offsetof(gun_weapon_interface, max_hits_per_victim) == l::max_hits_per_victim);
static_assert(offsetof(gun_weapon_interface, top_priority) == l::top_priority);
static_assert(sizeof(gun_weapon_interface) == l::size);

class GunImage : public interface_entity_image_test {
 protected:
  void SetUp() override {
    interface_entity_image_test::SetUp();
    bind_gun_weapon_mash_classes();
    register_mash_classes();
  }
};

// A bolt rifle as a pack would hold it, with stale run-time words.
gun_weapon_desc bolt_rifle() {
  gun_weapon_desc d;
  d.damage = 35;
  d.word_36 = 7;
  d.word_40 = 0.5f;
  d.clip_size = 6;
  d.refire_interval = 0.4f;
  d.range = 120.0f;
  d.word_68 = 2.0f;
  d.spread = 0.1f;
  d.pellets = 3;
  d.strong_hit_count = 2;
  d.muzzle_offset = {0.0f, 0.1f, 0.9f};
  d.script_function = "on_pellet";
  d.effects[0].script_function = "flash";
  d.effects[0].sound_event = 0x1001;
  d.effects[1].sound_event = 0x2002;
  d.effects[2].ise_effect = 0x3003;
  d.effects[3].script_function = "splat";
  d.effects[3].stale_runtime = 0xDEAD;
  d.blast_radius = 2.5f;
  d.direct_blast_scale = 1.5f;
  d.bolt_tail_length = 4.0f;
  d.impulse = 30.0f;
  d.reaction_pair_a = {1, 2};
  d.reaction_pair_b = {3, 4};
  d.reaction_pair_c = {5, 6};
  d.shot_beam.texture_name = compute_string_hash("bolt_tex");
  d.shot_beam.color = 0xFF00FF00u;
  d.shot_beam.thickness = 0.2f;
  d.shot_beam.bolt_speed = 60.0f;
  d.shot_beam.tracer_lifetime = 0.3f;
  d.shot_beam.second = beam_second_texture_desc{compute_string_hash("bolt_glow"), 7};
  d.sight_beam.origin_offset[1] = 0.25f;
  d.sight_beam.additive = 1;
  d.max_penetrations = 2;
  d.homing_rate = 1.5f;
  d.max_hits_per_victim = 3;
  d.stale_runtime = 0x5A5A5A5A;
  return d;
}

TEST_F(GunImage, AWrittenImageLoadsItsDescriptionRecordsAndBeamsAndTheFixUpResetsTheRest) {
  const uint32_t strings = mString::live_count();
  const uint32_t guns = gun_weapon_interface_count();
  {
    loaded image(gun_weapon_interface_schema(bolt_rifle()).image(), l::align);
    gun_weapon_interface* g = image.object;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->constructed, 0);
    EXPECT_EQ(g->get_owner(), nullptr);
    EXPECT_EQ(g->weapon, nullptr);
    EXPECT_EQ(gun_weapon_interface_count(), guns + 1) << "a loaded gun joins the registry";

    EXPECT_EQ(g->damage, 35);
    EXPECT_EQ(g->word_36, 7);
    EXPECT_EQ(g->word_40, 0.5f);
    EXPECT_EQ(g->clip_size, 6);
    EXPECT_EQ(g->refire_interval, 0.4f);
    EXPECT_EQ(g->range, 120.0f);
    EXPECT_EQ(g->word_68, 2.0f);
    EXPECT_EQ(g->spread, 0.1f);
    EXPECT_EQ(g->pellets, 3);
    EXPECT_EQ(g->strong_hit_count, 2);
    EXPECT_EQ(g->muzzle_offset.y, 0.1f);
    EXPECT_EQ(g->muzzle_offset.z, 0.9f);
    EXPECT_STREQ(g->script_function.c_str(), "on_pellet");
    EXPECT_STREQ(g->fire_fx.script_function.c_str(), "flash");
    EXPECT_EQ(g->fire_fx.sound_event, 0x1001u);
    EXPECT_EQ(g->ricochet_fx.sound_event, 0x2002u);
    EXPECT_EQ(g->impact_fx.ise_effect, 0x3003u);
    EXPECT_STREQ(g->bodyhit_fx.script_function.c_str(), "splat");
    EXPECT_EQ(g->bodyhit_fx.effect_entity, 0u) << "an effect record's run-time words are cleared";
    EXPECT_EQ(g->bodyhit_fx.cache, nullptr);
    EXPECT_EQ(g->blast_radius, 2.5f);
    EXPECT_EQ(g->direct_blast_scale, 1.5f);
    EXPECT_EQ(g->bolt_tail_length, 4.0f);
    EXPECT_EQ(g->impulse, 30.0f);
    EXPECT_EQ(g->reaction_pair_a[1], 2);
    EXPECT_EQ(g->reaction_pair_b[0], 3);
    EXPECT_EQ(g->reaction_pair_c[1], 6);
    EXPECT_EQ(g->max_penetrations, 2);
    EXPECT_EQ(g->homing_rate, 1.5f);
    EXPECT_EQ(g->max_hits_per_victim, 3);

    EXPECT_EQ(g->shot_beam.texture_name.name, compute_string_hash("bolt_tex"));
    EXPECT_EQ(g->shot_beam.color.r, 0);
    EXPECT_EQ(g->shot_beam.color.g, 255);
    EXPECT_EQ(g->shot_beam.thickness, 0.2f);
    EXPECT_EQ(g->shot_beam.bolt_speed, 60.0f);
    EXPECT_EQ(g->shot_beam.tracer_lifetime, 0.3f);
    ASSERT_NE(g->shot_beam.second_texture, nullptr);
    EXPECT_EQ(g->shot_beam.second_texture->texture_name.name, compute_string_hash("bolt_glow"));
    EXPECT_EQ(g->shot_beam.second_texture->texture_name.type, 7u);
    EXPECT_EQ(g->sight_beam.second_texture, nullptr);
    EXPECT_EQ(g->sight_beam.origin_offset.y, 0.25f);
    EXPECT_EQ(g->sight_beam.additive, 1u);
    for (const beam_description* b : {&g->shot_beam, &g->sight_beam}) {
      EXPECT_EQ(b->owner, g);
      EXPECT_EQ(b->pool, nullptr);
      EXPECT_EQ(b->current_beam, 0u);
    }

    // The run-time words of the image were stale; the set-up replaced them.
    EXPECT_EQ(g->rounds, 6);
    EXPECT_EQ(g->shots_fired, 0u);
    EXPECT_EQ(g->cooldown, 0.0f);
    EXPECT_EQ(g->aim_target, 0u);
    EXPECT_EQ(g->aim_point.x, 0.0f);
    EXPECT_EQ(g->needs_cock, 0);
    EXPECT_EQ(g->empty_clicked, 0);
    EXPECT_EQ(g->shot_hit, 0);
    EXPECT_EQ(g->aim_point_set, 0);
    ASSERT_NE(g->pending_hits, nullptr);
    EXPECT_TRUE(g->pending_hits->empty());
    ASSERT_NE(g->bolts, nullptr);
    EXPECT_TRUE(g->bolts->empty());
  }
  EXPECT_EQ(gun_weapon_interface_count(), guns) << "a released gun leaves the registry";
  EXPECT_EQ(mString::live_count(), strings) << "the released gun let go of its strings";
}

// A gun named in data is made by the class registry like any other class.
TEST_F(GunImage, TheClassIsBoundForLoadsWithItsStoredSize) {
  const mash_class_entry* e = mash_class_registry::find(compute_string_hash("gun_weapon_interface"));
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->vtable, nullptr);
  EXPECT_EQ(e->size, l::size);
  EXPECT_TRUE(e->is_own_class);
}

// Only 0xAF announces a second texture; any other byte is its absence, and
// the sight beam's own byte is read after the shot beam's.
TEST_F(GunImage, OnlyTheMarkerByteBringsASecondTexture) {
  struct row {
    uint8_t shot_marker;
    bool sight_has_one;
    bool shot_expected;
  };
  for (const row& r : {row{0xAF, false, true}, row{0x00, true, false}, row{0x12, true, false}, row{0xAF, true, true}}) {
    gun_weapon_desc d = bolt_rifle();
    d.shot_beam.marker = r.shot_marker;
    if (r.sight_has_one) d.sight_beam.second = beam_second_texture_desc{compute_string_hash("dot"), 3};
    loaded image(gun_weapon_interface_schema(d).image(), l::align);
    ASSERT_NE(image.object, nullptr) << int(r.shot_marker);
    EXPECT_EQ(image.object->shot_beam.second_texture != nullptr, r.shot_expected) << int(r.shot_marker);
    ASSERT_EQ(image.object->sight_beam.second_texture != nullptr, r.sight_has_one) << int(r.shot_marker);
    if (r.sight_has_one) {
      EXPECT_EQ(image.object->sight_beam.second_texture->texture_name.name, compute_string_hash("dot"));
    }
  }
}

// The object with every field zero but a few, the gun's script name, the
// shot beam's second texture: written byte by byte from the stored layout
// and compared with what the schema writes.
TEST_F(GunImage, AHandWrittenImagePinsTheLayout) {
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(704);  // end of the data stream
  b.u32(0);
  const size_t object = b.zeros(664);
  ASSERT_EQ(object, 16u);
  b.patch_u32(object, compute_string_hash("gun_weapon_interface"));
  b.patch_u32(object + 32, 25);                 // damage
  b.patch_u32(object + 44, 8);                  // clip size
  b.patch_f32(object + 64, 50.0f);              // range
  b.patch_u32(object + 76, 8);                  // pellets
  b.patch_u32(object + 208 + 16, 0x6006);       // ricochet sound
  b.patch_f32(object + 448, 3.0f);              // blast radius
  b.patch_u32(object + 480, 9);                 // third reaction pair
  b.patch_f32(object + 488 + 12, 0.5f);         // shot beam thickness
  b.patch_f32(object + 560 + 44, 0.75f);        // sight origin y
  b.patch_f32(object + 644, 2.0f);              // homing rate
  ASSERT_EQ(b.size(), 680u);
  b.text("pew");  // the gun's script name
  b.align(4);
  b.u32(compute_string_hash("glow"));  // the shot beam's second texture
  b.u32(5);
  b.u32(0);
  b.align(16);
  ASSERT_EQ(b.size(), 704u);
  for (uint32_t len : {3u, 0u, 0u, 0u, 0u}) b.u32(len);
  b.u8(0xAF);  // shot beam: a second texture
  b.u8(0x00);  // sight beam: none

  gun_weapon_desc d;
  d.damage = 25;
  d.word_36 = 0;
  d.word_68 = 0.0f;
  d.clip_size = 8;
  d.range = 50.0f;
  d.pellets = 8;
  d.strong_hit_count = 0;
  d.script_function = "pew";
  for (weapon_fx_record_desc& e : d.effects) e.cache_key_type = 0, e.effect_template_type = 0;
  d.effects[1].sound_event = 0x6006;
  d.blast_radius = 3.0f;
  d.direct_blast_scale = 0.0f;
  d.bolt_tail_length = 0.0f;
  d.impulse = 0.0f;
  d.reaction_pair_a = {0, 0};
  d.reaction_pair_b = {0, 0};
  d.reaction_pair_c = {9, 0};
  for (beam_description_desc* bd : {&d.shot_beam, &d.sight_beam}) {
    bd->color = 0;
    bd->thickness = 0.0f;
    bd->tiles_per_meter = 0.0f;
  }
  d.shot_beam.thickness = 0.5f;
  d.shot_beam.second = beam_second_texture_desc{compute_string_hash("glow"), 5};
  d.sight_beam.origin_offset[1] = 0.75f;
  d.max_penetrations = 0;
  d.homing_rate = 2.0f;
  d.max_hits_per_victim = 0;
  const std::vector<uint8_t> written = gun_weapon_interface_schema(d).image();
  ASSERT_EQ(written.size(), b.bytes.size());
  EXPECT_EQ(std::memcmp(written.data(), b.bytes.data(), written.size()), 0);

  loaded hand(b.bytes, l::align);
  gun_weapon_interface* g = hand.object;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(g) - hand.buffer.data(), 16);
  EXPECT_EQ(g->damage, 25);
  EXPECT_EQ(g->clip_size, 8);
  EXPECT_EQ(g->rounds, 8);
  EXPECT_EQ(g->range, 50.0f);
  EXPECT_EQ(g->pellets, 8);
  EXPECT_EQ(g->ricochet_fx.sound_event, 0x6006u);
  EXPECT_EQ(g->blast_radius, 3.0f);
  EXPECT_EQ(g->reaction_pair_c[0], 9);
  EXPECT_EQ(g->shot_beam.thickness, 0.5f);
  EXPECT_EQ(g->sight_beam.origin_offset.y, 0.75f);
  EXPECT_EQ(g->homing_rate, 2.0f);
  EXPECT_STREQ(g->script_function.c_str(), "pew");
  EXPECT_STREQ(g->fire_fx.script_function.c_str(), "");
  ASSERT_NE(g->shot_beam.second_texture, nullptr);
  EXPECT_EQ(g->shot_beam.second_texture->texture_name.name, compute_string_hash("glow"));
  EXPECT_EQ(g->sight_beam.second_texture, nullptr);
}

// An image cut anywhere in its walk (the beams' presence bytes, the
// effect records' and the gun's names) loads no gun, says so once and
// leaves the registry as it was; so does one cut into the object itself,
// which the header check refuses before the walk.
TEST_F(GunImage, ACutOffImageLoadsNoGunAndSaysSo) {
  gun_weapon_desc d = bolt_rifle();
  d.sight_beam.second = beam_second_texture_desc{compute_string_hash("dot"), 3};
  const std::vector<uint8_t> whole = gun_weapon_interface_schema(d).image();
  const uint32_t guns = gun_weapon_interface_count();
  struct row {
    size_t cut;
    bool in_walk;  // the cut falls in the stream the walk reads
  };
  // The walk's stream is the gun's name length, four records' lengths and
  // the two presence bytes: 22 bytes at the end.
  for (const row& r : {row{1, true}, row{2, true}, row{5, true}, row{12, true}, row{22, true}, row{24, false},
                       row{whole.size() - 200, false}}) {
    std::vector<uint8_t> shorter(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(r.cut));
    debug_capture capture;
    loaded image(shorter, l::align);
    EXPECT_EQ(image.object, nullptr) << r.cut;
    if (r.in_walk)
      EXPECT_EQ(capture.count(), 1u) << r.cut << capture.text();
    else
      EXPECT_GE(capture.count(), 1u) << r.cut;
    EXPECT_EQ(gun_weapon_interface_count(), guns) << r.cut;
  }
}

}  // namespace
