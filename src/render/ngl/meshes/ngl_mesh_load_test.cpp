// Meshes loaded from merged packages: a good record of each kind, then one
// damaged field at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/d3d9_control.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/render_data/ngl/ngl_fx_writer.h"
#include "fixtures/render_data/ngl/ngl_mesh_writer.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resource_test_support.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"

namespace {

// Fixture-wide material that set-up binds, so a section naming "brick" passes the loader's check
// that its material is in the registry.
nglMaterial brick_material;
nglMaterial stray_material;  // never bound: no lookup could give it

// Turns a package's by-name references into pointers when the package opens. Word 1 of the name
// record is the hash it looks up. "stray" yields a real pointer to an object the material registry
// does not hold, which is how a test reaches the loader's "a material that is not loaded" answer.
// Tags other than "MAT" resolve to null.
void* resolve(const uint32_t* name_record, uint32_t tag) {
  if (tag != apk_tag("MAT")) return nullptr;
  if (name_record[1] == compute_string_hash("stray")) return &stray_material;
  return ngl_find_material(name_record[1]);
}

// Runs the mesh handler against hand-built packages, without the whole renderer. Tests open
// packages through open(), look up the result through registered(), and compare the device's live
// object count with the one taken at the end of set-up.
class NglMeshLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    buffers.make();
    ngl_register_mesh_resource_type();
    apk_set_reference_resolver(resolve);
    brick_material.name = named_hash("brick");
    brick_material.shader_hash = 0;
    ngl_material_bind(&brick_material);  // the empty shader takes it
    // Taken last, so whatever set-up itself created is part of the baseline; equality with it
    // later means the meshes gave back every device object they made.
    live = d3d9_control_live_objects();
  }
  // Packages close first, while the "MESH" handler is still registered and the material still
  // bound, so that each mesh goes through its unload. The loader keeps its loaded meshes and their
  // ranges in static tables keyed by address: an entry left behind could make a later test's
  // record at the same address look already loaded.
  void TearDown() override {
    for (apk_directory* dir : opened) apk_close(dir);
    opened.clear();
    ngl_material_unbind(&brick_material);
    apk_set_reference_resolver(nullptr);
    apk_unregister_block_handler(apk_tag("MESH"), 2);
    buffers.release();
  }
  // Keeps the bytes for the rest of the test, because the loader works on records in place and the
  // registered mesh points into this buffer. A directory that failed to open is returned as null
  // and not listed for closing.
  apk_directory* open(const std::vector<uint8_t>& bytes) {
    packages.push_back(std::make_unique<fixture_buffer>(bytes, 4096));
    apk_directory* dir = apk_open(packages.back()->data(), packages.back()->size());
    if (dir != nullptr) opened.push_back(dir);
    return dir;
  }
  // Takes the directory off the list so that tear-down does not close it again. The directory must
  // have come from open() and still be listed, since erasing the end iterator is undefined.
  void close(apk_directory* dir) {
    apk_close(dir);
    opened.erase(std::find(opened.begin(), opened.end(), dir));
  }
  // Looks in the mesh registry by name hash, the same key the load inserts under; null means no
  // such mesh is registered, which the failure tests rely on.
  static nglMesh* registered(const char* name) {
    return static_cast<nglMesh*>(ngl_resource_dictionaries[ngl_registry_meshes].find_key<ngl_resource_name_key>(
        compute_string_hash(name)));
  }
  // The first n values a device buffer (vertex or index) holds.
  template <class T, class Buffer>
  static std::vector<T> buffer_bytes(Buffer* b, size_t n) {
    // The count is in values of T, not bytes: six uint16_t values read 12 bytes. A lock that fails
    // leaves the values zero, so a comparison with nonzero contents then fails.
    std::vector<T> out(n);
    void* at = nullptr;
    if (b->Lock(0, 0, &at, 0) == D3D_OK) {
      std::memcpy(out.data(), at, n * sizeof(T));
      b->Unlock();
    }
    return out;
  }

  ngl_dynamic_buffers buffers;
  size_t live = 0;
  // Held by pointer, so growing the vector moves only the pointers and the package bytes stay
  // where the loaded meshes point. They outlive the closing in tear-down, as members are destroyed
  // after it.
  std::vector<std::unique_ptr<fixture_buffer>> packages;
  std::vector<apk_directory*> opened;
};

// The good mesh the other tests start from or damage. Its three sections take different paths
// through the device set-up: no index buffer, 16-bit indices, and 32-bit indices with another
// stride and vertex format.
ngl_mesh_desc crate() {
  ngl_mesh_desc contents;
  contents.name = "crate";
  contents.flags = 0x5;
  contents.stat_count = 12;
  ngl_mesh_section_desc plain;  // three vertices, no indices
  // 36 distinct bytes, three vertices at the default stride of 12, so a copy that is shifted or
  // cut short shows up in the comparison.
  plain.vertices = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
  ngl_mesh_section_desc short_indices;
  short_indices.indices = {0, 1, 2, 2, 1, 0};
  short_indices.material = "brick";
  ngl_mesh_section_desc wide_indices;
  wide_indices.indices = {2, 1, 0};
  wide_indices.index_size = 4;
  // One FLOAT4 is four floats of 4 bytes, hence 16.
  wide_indices.stride = 16;
  wide_indices.elements = {{0, 0, 3, 0, 0, 0}};  // FLOAT4
  contents.sections = {plain, short_indices, wide_indices};
  return contents;
}

TEST_F(NglMeshLoad, AGoodMeshIsOnTheDeviceAndRegistered) {
  apk_writer w;
  add_ngl_meshes(w, {crate()});
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  nglMesh* mesh = registered("crate");
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->name.text, "crate");
  // The flags from the data survive and the on-device bit is added by the set-up; the load clears
  // that bit first, so it cannot have come from the record.
  EXPECT_EQ(mesh->flags, 0x5u | ngl_mesh_on_device);
  EXPECT_EQ(mesh->pack, dir);
  EXPECT_EQ(mesh->last_frame, -1);
  EXPECT_EQ(mesh->stat_count, 12u);
  ASSERT_EQ(mesh->section_count, 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(mesh->sections[i].slot_flags, ngl_slot_owns_buffers);

  nglMeshSection* plain = mesh->sections[0].section;
  EXPECT_EQ(plain->material, &ngl_default_material);  // null in the data
  // An index count of 0 takes the branch that creates no buffer and stores null.
  EXPECT_EQ(plain->index_buffer, nullptr);
  ASSERT_NE(plain->vertex_buffer, nullptr);
  EXPECT_EQ(buffer_bytes<uint8_t>(plain->vertex_buffer, 36), crate().sections[0].vertices);
  ASSERT_NE(plain->vertex_format->declaration, nullptr);

  nglMeshSection* short_indices = mesh->sections[1].section;
  EXPECT_EQ(short_indices->material, &brick_material);
  ASSERT_NE(short_indices->index_buffer, nullptr);
  EXPECT_EQ(buffer_bytes<uint16_t>(short_indices->index_buffer, 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
  D3DINDEXBUFFER_DESC desc{};
  short_indices->index_buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

  nglMeshSection* wide = mesh->sections[2].section;
  ASSERT_NE(wide->index_buffer, nullptr);
  EXPECT_EQ(buffer_bytes<uint32_t>(wide->index_buffer, 3), (std::vector<uint32_t>{2, 1, 0}));
  wide->index_buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
  // Three indices of 4 bytes each.
  EXPECT_EQ(desc.Size, 12u);

  // The unload gives everything back.
  close(dir);
  EXPECT_EQ(registered("crate"), nullptr);
  // Vertex buffers, index buffers and declarations all count here, so one of them left unreleased
  // would keep the number above the baseline.
  EXPECT_EQ(d3d9_control_live_objects(), live);
}

// Follows the optional parts of a mesh record, the skin with its rest data, a section's bone list
// and the levels of detail, through the check and the pointer fix-ups.
TEST_F(NglMeshLoad, SkinsAndLevelsOfDetail) {
  ngl_mesh_desc body;
  body.name = "body";
  body.skin_bones = 3;
  // Bone indices must be below the skin's bone count: with three bones, 2 is the highest allowed.
  // The order is deliberate too, as the list maps a section's own bone numbers to the skin's and
  // need not be sorted.
  body.sections[0].bones = {2, 0};
  body.lods = {{"body_far", 30.0f}, {"", 60.0f}};
  ngl_mesh_desc far;
  far.name = "body_far";
  apk_writer w;
  // The far mesh travels in the same package. The check accepts a level that lies in the package's
  // data, so the body does not depend on the far mesh having been loaded before it.
  add_ngl_meshes(w, {body, far});
  ASSERT_NE(open(w.build()), nullptr);
  nglMesh* mesh = registered("body");
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh->skin, nullptr);
  EXPECT_EQ(mesh->skin->bone_count, 3u);
  // Each bone takes 36 floats, so bone 2 starts at 72; 16 skips its first matrix and 13 is row 3,
  // column 1 of the second, which makes index 101.
  EXPECT_EQ(mesh->skin->rest[2 * 36 + 16 + 13], 4.0f);  // bone 2's rest translation y
  ASSERT_EQ(mesh->sections[0].section->bone_count, 2u);
  EXPECT_EQ(mesh->sections[0].section->bones[0], 2u);
  ASSERT_EQ(mesh->lod_count, 2u);
  EXPECT_EQ(mesh->lods[0].mesh, registered("body_far"));
  EXPECT_EQ(mesh->lods[0].switch_distance, 30.0f);
  // An empty level name is written as a null pointer, and the check passes over null levels.
  EXPECT_EQ(mesh->lods[1].mesh, nullptr);
}

TEST_F(NglMeshLoad, MeshesOfAVrmlRecordKeepTheirBuffers) {
  apk_writer w;
  add_ngl_meshes(w, {crate()}, true);
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  nglMesh* mesh = registered("crate");
  ASSERT_NE(mesh, nullptr);
  // The set-up marks each slot as owning its buffers and the load then clears that bit for a
  // record in a "VRML" section, which is why the flags end at 0 and the release skips these slots.
  for (uint32_t i = 0; i < mesh->section_count; ++i) EXPECT_EQ(mesh->sections[i].slot_flags, 0u);
  // Gathered before the close, while the mesh is still loaded. The section records themselves stay
  // readable afterwards because the fixture keeps the package bytes.
  std::vector<nglMeshSection*> sections;
  for (uint32_t i = 0; i < mesh->section_count; ++i) sections.push_back(mesh->sections[i].section);
  close(dir);
  EXPECT_GT(d3d9_control_live_objects(), live);  // the unload leaves them
  for (nglMeshSection* s : sections) {
    if (s->vertex_buffer) s->vertex_buffer->Release();
    if (s->index_buffer) s->index_buffer->Release();
    if (s->vertex_format->declaration) s->vertex_format->declaration->Release();
    // Cleared after the release so that a format record shared by two sections would give up its
    // declaration only once. The buffers need no such step, as each section fills a single slot.
    s->vertex_format->declaration = nullptr;
  }
  EXPECT_EQ(d3d9_control_live_objects(), live);
}

TEST_F(NglMeshLoad, AnUnloadAfterARecentDrawClearsTheDeviceBindingsFirst) {
  apk_writer w;
  add_ngl_meshes(w, {crate()});
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  // Marks the mesh as drawn in the current frame. The unload then finds it recently used and
  // unbinds the device state before it releases the buffers, so the device no longer refers to
  // them.
  registered("crate")->last_frame = static_cast<int32_t>(ngl_present_counter());
  // Read after the load, so the difference of 2 below comes from the close alone.
  const uint32_t before = ngl_present_counter();
  close(dir);
  EXPECT_EQ(ngl_present_counter(), before + 2);  // the unbinding ages every resource
  EXPECT_EQ(d3d9_control_live_objects(), live);
}

TEST_F(NglMeshLoad, DamagedRecordsAreReportedAndNotLoaded) {
  // Damage to the built package: offsets within the mesh's data.
  using patch = std::function<void(std::vector<uint8_t>&, uint32_t record, uint32_t section)>;
  // Copies the word byte by byte, since the built package is a plain byte vector and offers no
  // word access of its own.
  auto word = [](std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  // One kind of damage. "contents" changes the description before the package is built, for faults
  // the writer can express; "bytes" overwrites words of the finished package, for counts the
  // writer would derive itself. Either may be empty. "reported" is the part of the loader's
  // message that identifies the check which must refuse the mesh.
  struct row {
    const char* what;
    std::function<void(ngl_mesh_desc&)> contents;
    patch bytes;
    const char* reported;
  } rows[] = {
      {"bone outside the skin",
       [](ngl_mesh_desc& s) {
         // Two bones allow indices 0 and 1, so the 2 in the list below is the first value out of
         // range.
         s.skin_bones = 2;
         s.sections[1].bones = {0, 2};
       },
       nullptr,
       "a bone outside the skin"},
      {"bones without a skin", [](ngl_mesh_desc& s) { s.sections[0].bones = {0}; }, nullptr,
       "a bone outside the skin"},
      {"index size 3", [](ngl_mesh_desc& s) { s.sections[1].index_size = 3; }, nullptr,
       "an index size other than 2 or 4"},
      {"no end in 64 elements",
       [](ngl_mesh_desc& s) {
         // The check looks at 64 elements at most. All 64 are ordinary ones and the end marker is
         // left out, so the search runs to its limit without finding stream 0xFF.
         s.sections[0].elements.assign(64, ngl_vertex_element_desc{});
         s.sections[0].end_elements = false;
       },
       nullptr, "not ended within 64 elements"},
      {"stride 0", [](ngl_mesh_desc& s) { s.sections[0].stride = 0; }, nullptr, "vertices of stride 0"},
      {"material not loaded", [](ngl_mesh_desc& s) { s.sections[0].material = "stray"; }, nullptr,
       "a material that is not loaded"},
      {"vertex count past the data", nullptr,
       [&](std::vector<uint8_t>& b, uint32_t, uint32_t section) { word(b, section + 52, 0x10000000); },
       "vertices outside the package"},
      {"index count past the data", nullptr,
       [&](std::vector<uint8_t>& b, uint32_t, uint32_t section) { word(b, section + 68, 0x01000000); },
       "indices outside the package"},
      {"section count past the data", nullptr,
       [&](std::vector<uint8_t>& b, uint32_t record, uint32_t) { word(b, record + 12, 0x00100000); },
       "section slots outside the package"},
      {"one section in two slots", [](ngl_mesh_desc& s) { s.sections[2].shared_with = 1; }, nullptr,
       "a section in two slots"},
      {"LOD count past the data", nullptr,
       [&](std::vector<uint8_t>& b, uint32_t record, uint32_t) { word(b, record + 24, 0x00100000); },
       "levels of detail outside the package"},
  };
  for (const row& r : rows) {
    ngl_mesh_desc contents = crate();
    // With "brick" gone no section names a material unless the row does, which leaves the material
    // check to the "stray" row alone.
    contents.sections[1].material.clear();
    if (r.contents) r.contents(contents);
    apk_writer w;
    ngl_mesh_offsets at = add_ngl_meshes(w, {contents});
    apk_writer::layout l;
    std::vector<uint8_t> bytes = w.build(&l);
    const uint32_t base = l.section_data[at.section];
    // Offsets in the mesh data become offsets in the file by adding where the section's data
    // starts. The section handed over is number 1, with stride 12 and 2-byte indices: a vertex
    // count of 0x10000000 asks for 3,221,225,472 bytes and an index count of 0x01000000 for
    // 33,554,432, both far past the entry.
    if (r.bytes) r.bytes(bytes, base + at.record["crate"], base + at.sections["crate"][1]);
    debug_capture capture;
    apk_directory* dir = open(bytes);
    // The package itself still opens; a refused mesh is reported and left out without failing the
    // rest.
    ASSERT_NE(dir, nullptr) << r.what;
    EXPECT_EQ(registered("crate"), nullptr) << r.what;
    EXPECT_TRUE(capture.contains("NGL: mesh crate: ")) << r.what << ": " << capture.text();
    EXPECT_TRUE(capture.contains(r.reported)) << r.what << ": " << capture.text();
    EXPECT_TRUE(capture.contains("; not loaded.")) << r.what;
    // The whole record is checked before anything is created, so a refusal leaves no device object
    // behind.
    EXPECT_EQ(d3d9_control_live_objects(), live) << r.what;
    close(dir);  // nothing to give back, nothing released twice
    EXPECT_EQ(d3d9_control_live_objects(), live) << r.what;
  }
}

TEST_F(NglMeshLoad, RecordBytesAsTheLayoutGivesThem) {
  // The 80-byte mesh record and the 96-byte section record, written out by
  // hand: the writer must emit these, and the loader read them so.
  const uint8_t mesh_record[80] = {
      0, 0, 0, 0,                      // 0 name text (fix-up)
      0x0F, 0xA9, 0x3F, 0x07,          // 4 hash of "crate"
      0x05, 0, 0, 0,                   // 8 flags
      3, 0, 0, 0,                      // 12 section count
      0, 0, 0, 0,                      // 16 sections (fix-up)
      0, 0, 0, 0,                      // 20 skin
      0, 0, 0, 0,                      // 24 LOD count
      0, 0, 0, 0,                      // 28 LODs
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F,  // 32 sphere (0, 0, 0, 1)
      0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,  // 48 extents (1, 1, 1, 0)
      0, 0, 0, 0,                      // 64 pack (run time)
      12, 0, 0, 0,                     // 68 stat count
      0, 0, 0, 0,                      // 72 last frame (run time)
      0, 0, 0, 0,                      // 76
  };
  const uint8_t section_record[96] = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F,  // 0 sphere (0, 0, 0, 1)
      0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,  // 16 extents
      0, 0, 0, 0,    // 32 material (reference)
      0, 0, 0, 0,    // 36 bones
      0, 0, 0, 0,    // 40 bone count
      0, 0, 0, 0,    // 44 vertices (fix-up)
      0, 0, 0, 0,    // 48 vertex offset
      3, 0, 0, 0,    // 52 vertex count
      12, 0, 0, 0,   // 56 stride
      0, 0, 0, 0,    // 60 indices (fix-up)
      0, 0, 0, 0,    // 64 index offset
      6, 0, 0, 0,    // 68 index count
      2, 0, 0, 0,    // 72 index size
      0, 0, 0, 0,    // 76 vertex format (fix-up)
      4, 0, 0, 0,    // 80 primitive type: triangle list
      0, 0, 0, 0,    // 84
      0, 0, 0, 0, 0, 0, 0, 0,  // 88
  };
  // Stored with the low byte first, this is the 0F A9 3F 07 at offset 4 of the mesh record.
  ASSERT_EQ(compute_string_hash("crate"), 0x073FA90Fu);
  const ngl_mesh_desc contents = crate();
  EXPECT_EQ(ngl_mesh_record_bytes(contents), std::vector<uint8_t>(mesh_record, mesh_record + 80));
  // Section 1 is the one with six 2-byte indices. Its pointers and its material reference are zero
  // in the bytes, as they are filled in when the package opens.
  EXPECT_EQ(ngl_mesh_section_record_bytes(contents.sections[1]),
            std::vector<uint8_t>(section_record, section_record + 96));

  // The loader's reading of the same bytes, laid into a package by hand: the
  // mesh, one slot, the section, its format and element list, vertices and
  // indices, each pointer a fix-up.
  byte_writer img;
  // The mesh record has to come first: the entry's data is read as an nglMesh from its first byte.
  img.raw(mesh_record, 80);
  // A slot is two words, the section pointer and the slot flags. Here it lands at offset 80, and
  // the section after alignment at 96.
  const uint32_t slot = static_cast<uint32_t>(img.u32(0));
  img.u32(0);
  img.align(16);
  const uint32_t section = static_cast<uint32_t>(img.raw(section_record, 96));
  // The format record is three words: the stride, the element list pointer and the declaration,
  // which the load sets to null before the set-up creates one.
  const uint32_t format = static_cast<uint32_t>(img.u32(12));
  img.u32(0);
  img.u32(0);
  // Two 8-byte elements: a FLOAT3 position at offset 0, matching the stride of 12, then the end
  // marker with stream 0xFF and type 17. The first element's stream word is written here to get
  // the list's offset.
  const uint32_t elements = static_cast<uint32_t>(img.u16(0));
  for (uint8_t b : {0, 0, 2, 0, 0, 0, 0xFF, 0, 0, 0, 17, 0, 0, 0}) img.u8(b);
  img.align(16);
  const uint32_t vertices = static_cast<uint32_t>(img.fill(36, 0x5A));
  const uint32_t indices = static_cast<uint32_t>(img.u16(0));
  for (uint16_t i : {1, 2, 2, 1, 0}) img.u16(i);
  img.align(16);
  // The record describes the crate's three sections but only one slot was laid out, so the count
  // at offset 12 is lowered to match.
  img.patch_u32(12, 1);  // one section
  apk_writer w;
  const uint32_t s = w.add_section("IMG", img.bytes);
  apk_writer::block& b = w.add_block("MESH", 2, 1, {apk_writer::slot_word(0, 16)});
  // The entry's size becomes the bound that each record, vertex and index range is checked
  // against, so it covers the whole image.
  w.add_entry(b, "crate", {static_cast<uint32_t>(img.size())});
  // Fix-ups count in 4-byte words: word 4 is the sections pointer at byte 16, and section word 11
  // is the vertex pointer at byte 44. The name pointer gets none and stays null, which the check
  // allows; the mesh is found by its hash.
  w.add_fixup(s, 4, s, slot / 4);
  w.add_fixup(s, slot / 4 + 1, s, section / 4);
  w.add_fixup(s, section / 4 + 11, s, vertices / 4);
  w.add_fixup(s, section / 4 + 15, s, indices / 4);
  w.add_fixup(s, section / 4 + 19, s, format / 4);
  w.add_fixup(s, format / 4 + 1, s, elements / 4);
  ASSERT_NE(open(w.build()), nullptr);
  nglMesh* mesh = registered("crate");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->flags, 0x5u | ngl_mesh_on_device);
  EXPECT_EQ(mesh->sphere.w, 1.0f);
  EXPECT_EQ(mesh->extents.x, 1.0f);
  EXPECT_EQ(mesh->stat_count, 12u);
  const nglMeshSection* loaded = mesh->sections[0].section;
  EXPECT_EQ(loaded->vertex_count, 3u);
  EXPECT_EQ(loaded->index_count, 6u);
  EXPECT_EQ(loaded->index_size, 2u);
  EXPECT_EQ(loaded->primitive_type, 4u);
  EXPECT_EQ(loaded->vertex_format->stride, 12u);
  EXPECT_EQ(buffer_bytes<uint16_t>(loaded->index_buffer, 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(buffer_bytes<uint8_t>(loaded->vertex_buffer, 36), std::vector<uint8_t>(36, 0x5A));
}

// Covers the check across records, which catches a layout whose parts each lie inside the package
// but share bytes that the load is going to write.
TEST_F(NglMeshLoad, RecordsTheLoadWritesMayNotOverlap) {
  // A section whose format record lies in its own last words (the words
  // after the primitive type): each record checks out alone, but the
  // declaration written into the format would land in the section.
  byte_writer img;
  img.zeros(80);
  img.patch_u32(4, compute_string_hash("crate"));
  img.patch_u32(12, 1);
  const uint32_t slot = static_cast<uint32_t>(img.u32(0));
  img.u32(0);
  img.align(16);
  const uint32_t section = static_cast<uint32_t>(img.zeros(96));
  img.patch_u32(section + 72, 2);  // index size
  img.patch_u32(section + 80, 4);  // triangle list, no vertices, no indices
  // A list holding only the end marker, which is a valid list of no elements, so the format itself
  // gives no cause for refusal.
  const uint32_t elements = static_cast<uint32_t>(img.u16(0xFF));
  for (uint8_t b : {0, 0, 17, 0, 0, 0}) img.u8(b);
  img.align(16);
  apk_writer w;
  const uint32_t s = w.add_section("IMG", img.bytes);
  apk_writer::block& b = w.add_block("MESH", 2, 1, {apk_writer::slot_word(0, 16)});
  w.add_entry(b, "crate", {static_cast<uint32_t>(img.size())});
  w.add_fixup(s, 4, s, slot / 4);
  w.add_fixup(s, slot / 4 + 1, s, section / 4);
  // The section covers bytes 96 to 192 and the format starts at 180. Sorted by start, the format
  // begins before the section ends, and the two are not both formats, so the ranges count as
  // overlapping.
  w.add_fixup(s, section / 4 + 19, s, section / 4 + 21);  // the format at section + 84
  w.add_fixup(s, section / 4 + 22, s, elements / 4);      // its element list pointer at section + 88
  debug_capture capture;
  apk_directory* dir = open(w.build());
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(registered("crate"), nullptr);
  EXPECT_TRUE(capture.contains("records that overlap")) << capture.text();
  EXPECT_EQ(d3d9_control_live_objects(), live);
}

// The whole path on the running renderer: the start-up registers the type,
// the package's effect material resolves by reference, the mesh is found by
// name, and an instance added to a scene is drawn by the send.
struct NglMeshOnTheRenderer : ngl_resource_test {};

TEST_F(NglMeshOnTheRenderer, ALoadedMeshIsFoundAddedAndDrawn) {
  apk_writer w;
  ngl_fx_writer::add_effects(w, {ngl_fx_writer::simple_effect("glass")});
  ngl_fx_writer::material glass;
  glass.name = "glass_material";
  glass.effect = "glass";
  // The effect sits in the same package as the material, so it would not be loaded yet when
  // references are resolved.
  glass.effect_by_reference = false;
  glass.technique = "main";
  ngl_fx_writer::add_materials(w, {glass});
  // The material is another package's, loaded first: references resolve
  // when a package opens, before its own entries load.
  ASSERT_NE(open(w.build()), nullptr);
  apk_writer meshes;
  ngl_mesh_desc window;
  window.name = "window";
  // Indices make the section draw as indexed, which the search through the frame's draws asks for.
  window.sections[0].indices = {0, 1, 2};
  window.sections[0].material = "glass_material";
  window.stat_count = 1;
  add_ngl_meshes(meshes, {window});
  ASSERT_NE(open(meshes.build()), nullptr);
  nglMesh* mesh = nglGetMesh(compute_string_hash("window"));
  ASSERT_NE(mesh, nullptr);
  nglMeshSection* section = mesh->sections[0].section;
  EXPECT_EQ(section->material, nglGetResource(compute_string_hash("glass_material"), apk_tag("MAT")));
  // Checked as well as the equality above, which two nulls would also satisfy. The default
  // material is ruled out next because the set-up puts it in place of a missing one.
  ASSERT_NE(section->material, nullptr);
  EXPECT_NE(section->material, &ngl_default_material);

  nglListBeginScene(0);
  nglSetScenePerspective(60.0f, 0.5f, 100.0f);
  matrix4x4 ahead;
  ahead.set_identity();
  // Moves the mesh 10 units along z, between the 0.5 and 100 given to the perspective.
  ahead.m[3][2] = 10.0f;
  ASSERT_NE(nglListAddMesh(mesh, ahead, nullptr, nullptr, 0), nullptr);
  nglListEndScene();
  d3d9_control_clear_log();
  nglPresent();
  // Other draws may be in the frame, so the test looks for one that uses this section's own index
  // and vertex buffers instead of counting draws.
  bool drawn = false;
  for (const d3d9_draw_snapshot& d : d3d9_control_last_frame().draws)
    if (d.indexed && d.indices == section->index_buffer && d.streams[0] == section->vertex_buffer) drawn = true;
  EXPECT_TRUE(drawn);
}

}  // namespace
