// Variants applied to an actor of the running game: the part meshes come
// from the pack the actor was loaded from, the merged mesh is drawn in place
// of the actor's own until it is let go (the actor's mesh word stays its own), a merged mesh the renderer drew
// lately waits to be freed, and a part whose palette character material has
// no palette keeps its variant from being chosen.

#include "app/entity_links/variant_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/game/game_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/render_data/ngl/ngl_mesh_writer.h"
#include "interfaces/variant/variant_interface.h"
#include "interfaces/variant/variant_services.h"
#include "render/entity_draw/draw_common.h"
#include "render/render_game_services.h"
#include "render/materials/material_params.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_init_list.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "resources/packs/pack_test_support.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

ngl_mesh_desc part(const char* name, uint32_t sections) {
  ngl_mesh_desc d;
  d.name = name;
  d.sections.assign(sections, ngl_mesh_section_desc{});
  return d;
}

// A pack whose merged package holds the part meshes, loaded into a slot of
// its own: the slot an actor loaded from it keeps.
pack_writer part_meshes() {
  apk_writer a;
  add_ngl_meshes(a, {part("torso", 2), part("head", 1), part("own", 1)});
  pack_writer w;
  w.add("parts.PCAPK", 25, a.build(), true);
  return w;
}

// A material the palette character shader draws: its words as the shader
// reads them (the palette at word 10, the digit selector at word 12).
struct palette_char_material {
  uint32_t words[32] = {};
  nglMaterial* material() { return reinterpret_cast<nglMaterial*>(words); }
};

class VariantLink : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    pack = std::make_unique<pack_test::loaded_pack>(part_meshes());
    while (pack->slot.load_step(nullptr)) {
    }
    ASSERT_NE(pack->slot.directory->merged_package, nullptr);
    torso = interfaces_game().find_mesh(&pack->slot, h("torso"));
    head = interfaces_game().find_mesh(&pack->slot, h("head"));
    own = interfaces_game().find_mesh(&pack->slot, h("own"));
    ASSERT_NE(torso, nullptr);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(own, nullptr);
    owner = std::make_unique<actor>(string_hash("walker"), 0u);
    owner->pack_slot = &pack->slot;
    owner->mesh = own;
    vi = static_cast<variant_interface*>(interface_table_get_or_create(
        owner.get(), interface_type_variant, []() -> generic_interface* { return new variant_interface(); }));
    ASSERT_NE(vi, nullptr);
  }
  void TearDown() override {
    owner.reset();
    variant_release_deferred_all();
    if (pack != nullptr) {
      while (pack->slot.unload_step(nullptr)) {
      }
      pack.reset();
    }
    app_fixture::TearDown();
  }
  variant_record* add(const char* name, uint16_t weight, std::vector<const char*> parts) {
    auto& list = part_lists.emplace_back();
    for (const char* p : parts) list.push_back({h(p), 1, 0, {}});
    auto& r = records.emplace_back(std::make_unique<variant_record>());
    *r = {};
    r->name = h(name);
    r->weight = weight;
    r->part_count = static_cast<uint16_t>(list.size());
    r->parts = list.data();
    EXPECT_NE(vi->variants.push_back(r.get()), nullptr);
    return r.get();
  }

  std::unique_ptr<pack_test::loaded_pack> pack;
  nglMesh* torso = nullptr;
  nglMesh* head = nullptr;
  nglMesh* own = nullptr;
  std::unique_ptr<actor> owner;
  variant_interface* vi = nullptr;
  std::vector<std::vector<variant_part>> part_lists;
  std::vector<std::unique_ptr<variant_record>> records;
};

TEST_F(VariantLink, TheMergedPartsAreDrawnInPlaceOfTheActorsOwnMesh) {
  EXPECT_EQ(interfaces_game().mesh_set(owner.get()), &pack->slot);
  EXPECT_EQ(interfaces_game().find_mesh(&pack->slot, h("hat")), nullptr);
  variant_record* thug = add("thug", 1, {"torso", "hat", "head"});
  vi->set_variant(h("thug"));
  ASSERT_NE(vi->merged_mesh, nullptr);
  nglMesh* merged = vi->merged_mesh;
  // The pack's torso and head, the missing hat left out.
  ASSERT_EQ(merged->section_count, 3u);
  EXPECT_EQ(merged->sections[0].section, torso->sections[0].section);
  EXPECT_EQ(merged->sections[2].section, head->sections[0].section);
  // The drawing takes the merged mesh; the actor's own mesh stays what the
  // rest of the game reads.
  EXPECT_EQ(entity_drawn_mesh(owner.get()), merged);
  EXPECT_EQ(owner->get_mesh(), own);

  // Again: the new merge replaces the old, and letting the variant go draws
  // the actor's own mesh again.
  vi->apply_variant(thug);
  EXPECT_NE(vi->merged_mesh, merged);
  EXPECT_EQ(entity_drawn_mesh(owner.get()), vi->merged_mesh);
  vi->release_members();
  EXPECT_EQ(render_game().render_override(owner.get()), nullptr);
  EXPECT_EQ(entity_drawn_mesh(owner.get()), own);
}

// Each owner draws its own merge; an actor without a variant draws its mesh.
TEST_F(VariantLink, OverridesBelongToTheirOwners) {
  add("thug", 1, {"torso"});
  vi->set_variant(h("thug"));
  actor other(string_hash("bystander"), 0u);
  other.mesh = head;
  EXPECT_EQ(entity_drawn_mesh(&other), head);
  EXPECT_EQ(entity_drawn_mesh(owner.get()), vi->merged_mesh);
  // The owner's end takes its override with it (the address is only
  // compared, never read).
  const entity_base* gone = owner.get();
  owner.reset();
  EXPECT_EQ(variant_deferred_count(), 1u);
  EXPECT_EQ(render_game().render_override(gone), nullptr);
  EXPECT_EQ(entity_drawn_mesh(&other), head);
}

TEST_F(VariantLink, AMergedMeshDrawnLatelyWaitsToBeFreed) {
  variant_record* thug = add("thug", 1, {"torso", "head"});
  vi->apply_variant(thug);
  ASSERT_NE(vi->merged_mesh, nullptr);
  // Drawn in this frame.
  vi->merged_mesh->last_frame = static_cast<int32_t>(ngl_present_counter());
  vi->apply_variant(thug);
  ASSERT_EQ(variant_deferred_count(), 1u);
  variant_link_render_frame();
  EXPECT_EQ(variant_deferred_count(), 1u);
  ngl_count_present();
  variant_link_render_frame();
  EXPECT_EQ(variant_deferred_count(), 1u) << "drawn in the frame before";
  ngl_count_present();
  variant_link_render_frame();
  EXPECT_EQ(variant_deferred_count(), 0u);
}

// The shaders as the renderer's start-up registers them; a run without a
// device has registered none, and this one puts them back as it found them.
struct registered_shaders {
  registered_shaders() {
    if (nglFindShader(ngl_shader_registry, named_hash("qn_phatpalettecharnormal")) != nullptr) return;
    walked = true;
    ngl_shader_modules_init();
    ngl_run_init_list();
  }
  ~registered_shaders() {
    if (!walked) return;
    nglShaderRegistryClear(ngl_shader_registry);
    nglGeometryShaderRegistryClear(ngl_geometry_shader_registry);
    ngl_reset_shader_ids();
  }
  bool walked = false;
};

TEST_F(VariantLink, APartWithoutItsPaletteKeepsItsVariantFromBeingChosen) {
  registered_shaders shaders;
  nglShader* palette_shader = nglFindShader(ngl_shader_registry, named_hash("qn_phatpalettecharnormal"));
  ASSERT_NE(palette_shader, nullptr);
  palette_char_material paint;
  paint.material()->shader = palette_shader;
  paint.words[12] = 5;
  nglMaterial* kept = head->sections[0].section->material;
  head->sections[0].section->material = paint.material();

  uint32_t value = 0;
  EXPECT_TRUE(interfaces_game().material_palette_value(paint.material(), &value));
  EXPECT_EQ(value, 5u);
  EXPECT_FALSE(interfaces_game().material_palette_value(kept, &value)) << "not the palette character shader";

  variant_record* plain = add("plain", 1, {"torso"});
  variant_record* painted = add("painted", 60000, {"head"});
  EXPECT_FALSE(interfaces_game().mesh_palette_usable(head));
  EXPECT_TRUE(interfaces_game().mesh_palette_usable(torso));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(vi->pick_random_variant(), plain);

  PhatPalette palette{};
  paint.words[10] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&palette));
  EXPECT_TRUE(interfaces_game().mesh_palette_usable(head));
  int chosen = 0;
  for (int i = 0; i < 20; ++i) chosen += vi->pick_random_variant() == painted;
  EXPECT_GT(chosen, 0);
  head->sections[0].section->material = kept;
}

}  // namespace
