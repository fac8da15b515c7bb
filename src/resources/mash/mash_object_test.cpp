#include "resources/mash/mash_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/mash_writer.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_test_classes.h"

namespace {

using namespace mash_test;

class MashObject : public ::testing::Test {
 protected:
  void SetUp() override {
    register_test_classes();
    counters::reset();
  }
};

// A shape image: object, id, then its values vector.
size_t write_shape(mash_writer& w, const char* cls, uint32_t id, std::vector<uint32_t> values,
                   uint32_t fill = 0, uint32_t size = sizeof(test_shape)) {
  size_t at = w.object(cls, size, fill);
  w.m.patch_u32(at + 4, id);
  w.vector_of(values);
  return at;
}

size_t write_circle(mash_writer& w, uint32_t id, float radius, const std::string& name) {
  size_t at = w.object("test_circle", sizeof(test_circle));
  w.m.patch_u32(at + 4, id);
  w.m.patch_f32(at + 24, radius);
  w.vector_of(std::vector<uint32_t>{id * 10});
  w.string(name);
  return at;
}

TEST_F(MashObject, HolderWithPointerAndPointerVectorOfMixedClasses) {
  mash_writer w;
  size_t root = w.object("test_holder", sizeof(test_holder));
  w.m.patch_u32(root + 4, 0x55);
  w.presence(true);
  write_shape(w, "test_shape", 1, {4, 5, 6});
  w.ptr_vector(3);
  write_shape(w, "test_shape", 2, {});
  write_circle(w, 3, 2.5f, "ring");
  write_shape(w, "test_fill_138", 4, {8}, 3);
  const uint32_t used = static_cast<uint32_t>(w.m.size());
  std::vector<uint8_t> image = w.finish(16);
  fixture_buffer buf(image);

  mash_info info(2, buf.data(), buf.size(), true);
  auto* holder = mash_read_object<test_holder>(info, nullptr, 0);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.cursor[0], used) << "every data byte consumed";
  EXPECT_EQ(info.cursor[1], info.size[1]) << "every prefix consumed";
  EXPECT_EQ(holder->flags, 0x55u);
  ASSERT_NE(holder->child, nullptr);
  EXPECT_EQ(holder->child->kind(), 1u);
  EXPECT_EQ(holder->child->values.count, 3u);
  EXPECT_EQ(holder->child->values[2], 6u);

  ASSERT_EQ(holder->shapes.count, 3u);
  EXPECT_EQ(holder->shapes.capacity, 3u);
  EXPECT_EQ(holder->shapes[0]->kind(), 1u);
  EXPECT_EQ(holder->shapes[0]->values.data, nullptr);
  auto* circle = static_cast<test_circle*>(holder->shapes[1]);
  EXPECT_EQ(circle->kind(), 2u);
  EXPECT_TRUE(circle->is_a(test_shape::mash_class_hash));
  EXPECT_FLOAT_EQ(circle->radius, 2.5f);
  EXPECT_STREQ(circle->name.c_str(), "ring");
  EXPECT_TRUE(circle->name.is_mashed());
  EXPECT_EQ(circle->values[0], 30u);
  EXPECT_EQ(holder->shapes[2]->kind(), 3u) << "found behind its fill although its first byte is 0xA1";
  EXPECT_EQ(holder->shapes[2]->values[0], 8u);
  EXPECT_TRUE(holder->shapes.lies_in_place(holder->shapes[2]));

  holder->post_unmash();
  EXPECT_EQ(counters::post, 4);
  EXPECT_EQ(counters::post_order[0], 1u);
  EXPECT_EQ(counters::post_order[1], 2u);
  EXPECT_EQ(counters::post_order[3], 4u);

  // Released in pack memory: in-place elements release, nothing is deleted.
  holder->shapes.owns_elements = 1;
  holder->release_members();
  EXPECT_EQ(counters::release, 3);
  EXPECT_EQ(counters::destroyed, 0);
  EXPECT_EQ(holder->shapes.count, 0u);
  EXPECT_EQ(holder->shapes.data, nullptr);
}

TEST_F(MashObject, AbsentPointerConsumesOnlyItsPresenceByte) {
  for (uint8_t marker : {0x00, 0x01, 0xAE, 0xFF}) {
    mash_writer w;
    w.object("test_holder", sizeof(test_holder));
    w.presence_byte(marker);
    w.ptr_vector(1);
    write_shape(w, "test_shape", 9, {1});
    fixture_buffer buf(w.finish());
    mash_info info(2, buf.data(), buf.size(), true);
    auto* holder = mash_read_object<test_holder>(info, nullptr, 0);
    ASSERT_NE(holder, nullptr) << int(marker);
    EXPECT_EQ(holder->child, nullptr);
    ASSERT_EQ(holder->shapes.count, 1u);
    EXPECT_EQ(holder->shapes[0]->id, 9u);
    EXPECT_EQ(info.cursor[1], info.size[1]);
  }
}

TEST_F(MashObject, BadClassesFailTheLoadCleanly) {
  struct row {
    const char* what;
    uint32_t element_hash;
    uint32_t size;
    uint32_t fault;
  } rows[] = {
      {"unknown hash", 0x0BADC1A5u, 24, mash_fault_unknown_class},
      {"listed, not built", compute_string_hash("spawn_data_str"), 24, mash_fault_unbuilt_class},
      {"not derived from the declared type", test_other::mash_class_hash, 8,
       mash_fault_wrong_class},
      {"the base of the declared type", mash_virtual_base::mash_class_hash, 4,
       mash_fault_unknown_class},
  };
  for (const row& r : rows) {
    mash_writer w;
    w.object("test_holder", sizeof(test_holder));
    w.presence(false);
    w.ptr_vector(2);
    write_shape(w, "test_shape", 1, {});
    size_t bad = w.object(r.element_hash, r.size);
    fixture_buffer buf(w.finish());
    mash_info info(2, buf.data(), buf.size(), true);
    debug_capture log;
    auto* holder = mash_read_object<test_holder>(info, nullptr, 0);
    EXPECT_EQ(info.fault, r.fault) << r.what;
    EXPECT_TRUE(log.contains("mash: ")) << r.what << ": reported";
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->shapes.count, 1u) << r.what << ": the vector ends before the bad element";
    EXPECT_EQ(buf.u32(bad), r.element_hash) << r.what << ": stored word left as it was";
  }
}

TEST_F(MashObject, ClassLargerThanTheRoomLeftFails) {
  // Declared as a base, and declared as the object's own class (the reader's
  // shortcut that takes the size from the registry).
  for (bool own_class : {false, true}) {
    mash_writer w(false);
    w.object("test_circle", 16);  // the stream ends before the 40-byte object does
    uint32_t c = 0;
    std::vector<uint8_t> bytes = w.finish_headerless(&c);
    fixture_buffer buf(bytes);
    mash_info info(2, buf.data(), 16, false);
    mash_virtual_base* read = own_class ? static_cast<mash_virtual_base*>(mash_read_object<test_circle>(info, nullptr, 0))
                                        : mash_read_object<test_shape>(info, nullptr, 0);
    EXPECT_EQ(read, nullptr) << own_class;
    EXPECT_EQ(info.fault, mash_fault_class_too_large) << own_class;
    EXPECT_EQ(buf.u32(0), test_circle::mash_class_hash) << own_class;
    EXPECT_EQ(info.cursor[0], 0u) << own_class;
  }
}

TEST_F(MashObject, TruncatedImagesFailCleanly) {
  mash_writer w;
  w.object("test_holder", sizeof(test_holder));
  w.presence(true);
  write_shape(w, "test_shape", 1, {4, 5, 6});
  w.ptr_vector(2);
  write_shape(w, "test_shape", 2, {7});
  write_circle(w, 3, 1.0f, "abcdefgh");
  const uint32_t used = static_cast<uint32_t>(w.m.size());
  std::vector<uint8_t> full = w.finish();
  const uint32_t m_end = static_cast<uint32_t>(w.m.size());
  // Cut the data stream short (header end moved down) or the prefix stream
  // short (bytes dropped from the end), at every length.
  for (uint32_t cut = 16; cut < used; cut += 4) {
    std::vector<uint8_t> b(full.begin(), full.begin() + cut);
    b.insert(b.end(), full.begin() + m_end, full.end());
    std::memcpy(&b[8], &cut, 4);
    fixture_buffer buf(b);
    mash_info info(2, buf.data(), buf.size(), true);
    mash_read_object<test_holder>(info, nullptr, 0);
    EXPECT_FALSE(info.ok()) << "data stream cut at " << cut;
  }
  for (size_t keep = m_end; keep < full.size(); ++keep) {
    std::vector<uint8_t> b(full.begin(), full.begin() + keep);
    fixture_buffer buf(b);
    mash_info info(2, buf.data(), buf.size(), true);
    mash_read_object<test_holder>(info, nullptr, 0);
    EXPECT_EQ(info.fault, mash_fault_overrun) << "prefix stream cut to " << keep - m_end;
  }
}

TEST_F(MashObject, BadCountFailsInsteadOfReadingPastTheStream) {
  for (uint32_t count : {4u, 1000u, 0x40000000u, 0xFFFFFFFFu}) {
    mash_writer w;
    w.object("test_holder", sizeof(test_holder));
    w.presence(false);
    w.ptr_vector(2);
    write_shape(w, "test_shape", 1, {});
    write_shape(w, "test_shape", 2, {});
    std::vector<uint8_t> b = w.finish();
    uint32_t end;
    std::memcpy(&end, &b[8], 4);
    std::memcpy(&b[end + 4], &count, 4);  // C: presence byte, pad, count
    fixture_buffer buf(b);
    mash_info info(2, buf.data(), buf.size(), true);
    auto* holder = mash_read_object<test_holder>(info, nullptr, 0);
    EXPECT_FALSE(info.ok()) << count;
    ASSERT_NE(holder, nullptr);
    EXPECT_LE(holder->shapes.count, 2u);
  }
}

TEST_F(MashObject, EmbeddedMemberIsCheckedAndFixedWhereItLies) {
  struct outer {
    uint32_t word;
    test_shape inner;
  };
  alignas(16) uint8_t bytes[64] = {};
  uint32_t hash = test_shape::mash_class_hash;
  std::memcpy(bytes + 4, &hash, 4);
  alignas(4) uint8_t c[4] = {0, 0, 0, 0};
  mash_info info(2, bytes, sizeof bytes, false);
  info.set_section(1, c, 4);
  auto* o = reinterpret_cast<outer*>(bytes);
  ASSERT_TRUE(mash_unmash_embedded(o->inner, info, o, 0));
  EXPECT_EQ(o->inner.kind(), 1u);
  EXPECT_EQ(o->inner.values.count, 0u);

  hash = test_circle::mash_class_hash;  // a larger class than the member's room
  std::memcpy(bytes + 4, &hash, 4);
  mash_info info2(2, bytes, sizeof bytes, false);
  info2.set_section(1, c, 4);
  EXPECT_FALSE(mash_unmash_embedded(o->inner, info2, o, 0));
  EXPECT_EQ(info2.fault, mash_fault_class_too_large);
}

TEST_F(MashObject, SecondInstanceWhileTheFirstLivesWorksOnACopy) {
  mash_writer w;
  w.object("test_holder", sizeof(test_holder));
  w.presence(true);
  write_shape(w, "test_shape", 1, {4, 5});
  w.ptr_vector(0);
  fixture_buffer buf(w.finish());

  auto build = [&](uint8_t** copy) -> test_holder* {
    mash_info info(2, buf.data(), buf.size(), true);
    if (!mash_begin_instance(info, copy)) return nullptr;
    return mash_read_object<test_holder>(info, nullptr, 0);
  };
  uint8_t* copy1 = nullptr;
  test_holder* first = build(&copy1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(copy1, nullptr);
  EXPECT_EQ(buf[12], 1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(first), buf.data() + 16);

  uint8_t* copy2 = nullptr;
  test_holder* second = build(&copy2);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(copy2, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(second), copy2);
  EXPECT_EQ(second->child->values[1], 5u);
  EXPECT_EQ(first->child->values[1], 5u) << "the first instance is untouched";
  EXPECT_EQ(first->child->values.data, reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(first->child) + 24));
  EXPECT_NE(first->child, second->child);
  mash_aligned_free(copy2);
}

TEST_F(MashObject, RestoreVtableLeavesUnknownWordsAlone) {
  alignas(4) uint8_t bytes[8] = {};
  uint32_t hash = 0x0BADC1A5u;
  std::memcpy(bytes, &hash, 4);
  EXPECT_FALSE(mash_restore_vtable(bytes));
  EXPECT_EQ(std::memcmp(bytes, &hash, 4), 0);
  hash = test_other::mash_class_hash;
  std::memcpy(bytes, &hash, 4);
  EXPECT_TRUE(mash_restore_vtable(bytes));
  EXPECT_EQ(reinterpret_cast<mash_virtual_base*>(bytes)->get_class_hash(), test_other::mash_class_hash);
}

TEST_F(MashObject, HeapElementsAreDeletedAndInPlaceOnesReleased) {
  mash_writer w;
  w.object("test_holder", sizeof(test_holder));
  w.presence(false);
  w.ptr_vector(1);
  write_shape(w, "test_shape", 1, {});
  fixture_buffer buf(w.finish());
  mash_info info(2, buf.data(), buf.size(), true);
  auto* holder = mash_read_object<test_holder>(info, nullptr, 0);
  ASSERT_NE(holder, nullptr);
  test_shape* in_place = holder->shapes[0];
  holder->shapes.push_back(new test_shape());
  holder->shapes.push_back(new test_circle());
  EXPECT_FALSE(holder->shapes.lies_in_place(holder->shapes.data)) << "array moved to the heap";
  EXPECT_EQ(holder->shapes.capacity, 8u);
  EXPECT_EQ(holder->shapes[0], in_place);
  // Not owning: only the array goes.
  holder->shapes.owns_elements = 0;
  test_shape* a = holder->shapes[1];
  test_shape* b = holder->shapes[2];
  holder->shapes.clear();
  EXPECT_EQ(counters::release + counters::destroyed, 0);
  delete a;
  delete b;
  counters::reset();

  mash_ptr_vector<test_shape> owning{};
  owning.owns_elements = 1;
  owning.push_back(new test_shape());
  owning.push_back(nullptr);
  owning.push_back(new test_shape());
  owning.clear();
  EXPECT_EQ(counters::destroyed, 2);
  EXPECT_EQ(counters::release, 0);
  EXPECT_EQ(owning.count, 0u);
  EXPECT_EQ(owning.data, nullptr);
}

TEST_F(MashObject, PolymorphicRootOfAKnownTypeAndAFixedRecordPointer) {
  struct record {
    uint32_t a;
    mash_vector<uint16_t> shorts;
    void unmash(mash_info& info, void* owner, uint32_t section) {
      shorts.unmash_count(info, owner, section);
      shorts.unmash(info, owner, section);
    }
  };
  struct root_t {
    uint32_t word;
    record* present;
    record* absent;
    void unmash(mash_info& info, void* owner, uint32_t section) {
      mash_read_fixed_pointer(present, info, this, section);
      mash_read_fixed_pointer(absent, info, this, section);
    }
  };
  mash_writer w;
  w.place(4, sizeof(root_t));
  w.presence(true);
  size_t rec = w.place(4, sizeof(record));
  w.m.patch_u32(rec, 99);
  w.vector_of(std::vector<uint16_t>{1, 2, 3}, 2);
  w.presence(false);
  fixture_buffer buf(w.finish());
  auto* root = mash_fixup_resource<root_t>(buf.data(), buf.size());
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->present, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(root->present), buf.data() + rec);
  EXPECT_EQ(root->present->a, 99u);
  EXPECT_EQ(root->present->shorts[2], 3);
  EXPECT_EQ(root->absent, nullptr);

  // A mashable root whose type the reader knows: its first word is not a
  // class hash (written 0); the in-place constructor gives it its table.
  mash_writer h;
  h.place(4, sizeof(test_holder));
  h.presence(false);
  h.ptr_vector(1);
  write_shape(h, "test_shape", 5, {});
  fixture_buffer hb(h.finish());
  auto* holder = mash_fixup_resource<test_holder>(hb.data(), hb.size());
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->get_class_hash(), test_holder::mash_class_hash);
  EXPECT_EQ(holder->shapes[0]->id, 5u);
  EXPECT_EQ(counters::post, 1) << "post_unmash ran over the tree";
}

// A compiled class that claims another class's name: it shares test_shape's
// hash and layout but is a type of its own, which the registry never heard
// of. Read through a vector that declares it, the objects must still get the
// registry's table (test_shape's) on every read, never the claimant's own,
// even after many objects of that hash went by.
class test_shape_claimant : public mash_virtual_base {
  MASH_CLASS(test_shape_claimant, "test_shape", mash_virtual_base)
 public:
  // Not test_shape's fix-up: were it run on those objects, their vectors
  // would be left unread.
  void unmash(mash_info& info, void* owner, uint32_t section) override { id = 0xBAD; }
  uint32_t id;
  mash_vector<uint32_t> values;
};
static_assert(sizeof(test_shape_claimant) == sizeof(test_shape));

TEST_F(MashObject, ObjectsOfADeclaredClassTakeTheRegistrysTableEveryTime) {
  // The objects are read as what the stream names (a claimant pointer to a
  // test_shape would be no claimant at all), so the claimant's fast read is
  // asked directly: it must refuse each object, learn nothing from it, and
  // leave the general reader to give it test_shape's table and fix-up.
  for (int load = 0; load < 2; ++load) {
    for (uint32_t i = 0; i < 4; ++i) {
      mash_writer w;
      write_shape(w, "test_shape", i + 1, {i});
      std::vector<uint8_t> image = w.finish(16);
      fixture_buffer buf(image);
      mash_info info(2, buf.data(), buf.size(), true);
      const uint32_t at = info.cursor[0];
      EXPECT_EQ(mash_read_own_object<test_shape_claimant>(info, nullptr, 0), nullptr);
      EXPECT_EQ(info.cursor[0], at) << "nothing taken";
      mash_virtual_base* object = mash_read_object(info, test_shape::mash_class_hash, nullptr, 0);
      ASSERT_NE(object, nullptr);
      ASSERT_TRUE(info.ok());
      EXPECT_EQ(typeid(*object), typeid(test_shape)) << "load " << load << ", object " << i;
      mash_learn_own_table<test_shape_claimant>(object);
      EXPECT_EQ(mash_own_table<test_shape_claimant>.load(), nullptr) << "no table learned from another class";
      auto* shape = static_cast<test_shape*>(object);
      EXPECT_EQ(shape->kind(), 1u);
      EXPECT_EQ(shape->id, i + 1);
      ASSERT_EQ(shape->values.count, 1u);
      EXPECT_EQ(shape->values[0], i);
    }
  }
}

// A vector of one concrete class, read many times: the objects read after
// the class is known are fixed exactly as the first (table, members,
// cursors), and a cut-short image still stops at the object it cannot hold.
TEST_F(MashObject, AVectorOfOneClassReadsAlikeBeforeAndAfterItsClassIsKnown) {
  auto build = [](uint32_t n) {
    mash_writer w;
    size_t root = w.object("test_holder", sizeof(test_holder));
    w.m.patch_u32(root + 4, 0x55);
    w.presence(false);
    w.ptr_vector(n);
    for (uint32_t i = 0; i < n; ++i) write_shape(w, "test_shape", i + 1, std::vector<uint32_t>(i % 3, i));
    return w.finish(16);
  };
  const std::vector<uint8_t> image = build(40);
  for (int load = 0; load < 3; ++load) {
    fixture_buffer buf(image);
    mash_info info(2, buf.data(), buf.size(), true);
    auto* holder = mash_read_object<test_holder>(info, nullptr, 0);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.cursor[1], info.size[1]);
    ASSERT_EQ(holder->shapes.count, 40u);
    for (uint32_t i = 0; i < 40; ++i) {
      test_shape* s = holder->shapes[i];
      ASSERT_EQ(typeid(*s), typeid(test_shape));
      EXPECT_EQ(s->id, i + 1);
      ASSERT_EQ(s->values.count, i % 3);
      if (i % 3) {
        EXPECT_EQ(s->values[i % 3 - 1], i);
      }
      EXPECT_TRUE(holder->shapes.lies_in_place(s));
    }
  }
  // The data stream cut short anywhere inside the last object's own bytes:
  // 39 objects are read and the load fails with the slot after them null,
  // as the general reader fails it.
  mash_writer w;
  w.object("test_holder", sizeof(test_holder));
  w.presence(false);
  w.ptr_vector(40);
  size_t last = 0;
  for (uint32_t i = 0; i < 40; ++i) last = write_shape(w, "test_shape", i + 1, {});
  std::vector<uint8_t> full = w.finish();
  const uint32_t m_end = static_cast<uint32_t>(w.m.size());
  debug_capture log;
  for (uint32_t cut = static_cast<uint32_t>(last); cut < last + sizeof(test_shape); cut += 4) {
    std::vector<uint8_t> b(full.begin(), full.begin() + cut);
    b.insert(b.end(), full.begin() + m_end, full.end());
    std::memcpy(&b[8], &cut, 4);
    fixture_buffer buf(b);
    mash_info info(2, buf.data(), buf.size(), true);
    auto* holder = mash_read_object<test_holder>(info, nullptr, 0);
    ASSERT_NE(holder, nullptr) << cut;
    // No room for the hash at all, or room for less than the class.
    EXPECT_EQ(info.fault, cut == last ? mash_fault_overrun : mash_fault_class_too_large) << cut;
    EXPECT_EQ(holder->shapes.count, 39u) << cut;
    EXPECT_EQ(holder->shapes.data[39], nullptr) << cut;
  }
}

// The root has no base: it derives from nothing, its own class included,
// and is only what it is.
TEST(MashVirtualBase, TheRootDerivesFromNothing) {
  mash_virtual_base root;
  for (uint32_t hash : {mash_virtual_base::mash_class_hash, 0u, test_circle::mash_class_hash})
    EXPECT_FALSE(root.derives_from(hash)) << hash;
  EXPECT_TRUE(root.is_a(mash_virtual_base::mash_class_hash));
  EXPECT_FALSE(root.is_a(test_circle::mash_class_hash));
}

}  // namespace
