#include "resources/params/param_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "fixtures/byte_writer.h"
#include "fixtures/mash_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

TEST(ParamValues, GettersOfAnotherKindGiveTheirDefaults) {
  param_int five(h("n"), 5);
  EXPECT_EQ(five.kind, static_cast<uint32_t>(PARAM_INT));
  EXPECT_EQ(five.get_int(), 5);
  EXPECT_EQ(five.get_float(), 0.0f);
  EXPECT_STREQ(five.get_string().c_str(), "");
  uint32_t out = 9;
  EXPECT_EQ(*five.get_hash(&out), 0u);
  EXPECT_EQ(five.get_vector3d().x, 0.0f);
  EXPECT_EQ(five.get_class(), nullptr);
  five.set_float(2.0f);  // another kind's setter does nothing
  EXPECT_EQ(five.get_int(), 5);
}

TEST(ParamValues, Equality) {
  param_float one_a(h("a"), 1.0f), one_b(h("b"), 1.0f);
  param_int int_one(h("a"), 1);
  EXPECT_TRUE(one_a.equals(one_b));
  EXPECT_FALSE(one_a.equals(int_one));
  EXPECT_FALSE(int_one.equals(one_a));

  param_string abc(h("s"), mString("abc")), abc2(h("t"), mString("abc")), abd(h("s"), mString("abd"));
  EXPECT_TRUE(abc.equals(abc2));
  EXPECT_FALSE(abc.equals(abd));

  param_float_variance fixed_a(h("v"), {2.0f, 0.0f}), fixed_b(h("w"), {2.0f, 0.0f});
  EXPECT_TRUE(fixed_a.equals(fixed_b));

  param_vector3d va(h("v"), vector3d(1, 2, 3)), vb(h("v"), vector3d(1, 2, 4));
  EXPECT_FALSE(va.equals(vb));

  param_class empty(h("c"), nullptr);
  EXPECT_EQ(empty.get_class(), nullptr);
  empty.set_class_by_hash(h("not_a_block_class"));
  EXPECT_EQ(empty.get_class(), nullptr);
}

TEST(ParamValues, FloatVarianceDrawsWithinItsBounds) {
  srand(7);
  float_variance v{2.0f, 0.5f};
  for (int i = 0; i < 200; ++i) {
    float x = v.random_value();
    EXPECT_GE(x, 1.5f);
    EXPECT_LE(x, 2.5f);
  }
  // The first draw follows rand() exactly.
  srand(3);
  int r = rand();
  srand(3);
  float t = static_cast<float>(static_cast<double>(r) * (1.0 / 32767.0) * 2.0);
  EXPECT_EQ(v.random_value(), static_cast<float>((static_cast<double>(t) - 1.0) * 0.5 + 2.0));
}

TEST(ParamValues, CloneCopiesNameKindAndValue) {
  param_string s(h("name"), mString("text"));
  param_base* c = s.clone();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_class_hash(), param_string::mash_class_hash);
  EXPECT_EQ(c->name, h("name"));
  EXPECT_EQ(c->kind, static_cast<uint32_t>(PARAM_STRING));
  EXPECT_STREQ(c->get_string().c_str(), "text");
  EXPECT_NE(c->get_string().c_str(), s.get_string().c_str());
  delete c;
}

TEST(ParamList, EmptyListGivesDefaults) {
  param_list list;
  bool found = true;
  EXPECT_EQ(list.get_float(h("x"), 4.5f, &found), 4.5f);
  EXPECT_FALSE(found);
  EXPECT_EQ(list.get_int(h("x"), -3, nullptr), -3);
  EXPECT_STREQ(list.get_string(h("x"), "fallback", nullptr), "fallback");
  EXPECT_STREQ(list.get_string_plain(h("x")), "");
  EXPECT_FALSE(list.has(h("x")));
  EXPECT_EQ(list.get_kind(h("x")), param_kind_none);
  vector3d fallback(1, 2, 3), out;
  list.get_vector3d(&out, h("x"), &fallback, nullptr);
  EXPECT_EQ(out.y, 2.0f);
}

TEST(ParamList, SetKeepsTheEntriesSortedAndUpdatesInPlace) {
  param_list list;
  // Names chosen to arrive out of order.
  const char* names[] = {"m", "c", "z", "a", "q", "b"};
  for (int i = 0; i < 6; ++i) list.set_int(h(names[i]), i);
  ASSERT_EQ(list.size(), 6u);
  for (uint32_t i = 1; i < list.size(); ++i) EXPECT_LT(list.entries->data[i - 1]->name, list.entries->data[i]->name);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list.get_int(h(names[i]), -1, nullptr), i) << names[i];
  EXPECT_EQ(list.owned, 1);

  list.set_int(h("q"), 40);  // an existing name takes the new value
  EXPECT_EQ(list.size(), 6u);
  EXPECT_EQ(list.get_int(h("q"), -1, nullptr), 40);

  // Read with another kind's getter: its default, but found.
  bool found = false;
  EXPECT_EQ(list.get_float(h("q"), 7.0f, &found), 0.0f);
  EXPECT_TRUE(found);
  EXPECT_EQ(list.get_kind(h("q")), static_cast<uint32_t>(PARAM_INT));
}

TEST(ParamList, SortedInsertionOverManyNames) {
  // Names from a small generator, with repeats and both ends of the
  // unsigned range, inserted in generator order.
  param_list list;
  std::vector<uint32_t> names = {0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu};
  uint32_t x = 12345;
  for (int i = 0; i < 300; ++i) {
    x = x * 1103515245u + 12345u;
    names.push_back(x % 7 == 0 ? names[x % names.size()] : x);
  }
  for (uint32_t n : names) list.set_int(n, static_cast<int32_t>(n ^ 0x5A5A5A5Au));
  std::vector<uint32_t> unique = names;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  ASSERT_EQ(list.size(), unique.size());
  for (uint32_t i = 0; i < list.size(); ++i) EXPECT_EQ(list.entries->data[i]->name, unique[i]) << i;
  for (uint32_t n : names) EXPECT_EQ(list.get_int(n, 0, nullptr), static_cast<int32_t>(n ^ 0x5A5A5A5Au));
}

TEST(ParamList, CacheNeverOutlivesTheEntries) {
  param_list list;
  list.set_float(h("speed"), 2.0f);
  EXPECT_EQ(list.get_float(h("speed"), 0.0f, nullptr), 2.0f);
  EXPECT_NE(list.cache, nullptr);
  list.set_float(h("accel"), 1.0f);  // may move the entries
  EXPECT_EQ(list.cache, nullptr);
  EXPECT_EQ(list.get_float(h("speed"), 0.0f, nullptr), 2.0f);
  list.release();
  EXPECT_EQ(list.cache, nullptr);
  EXPECT_EQ(list.entries, nullptr);
  EXPECT_EQ(list.get_float(h("speed"), 9.0f, nullptr), 9.0f);
}

TEST(ParamList, CopyFromMerges) {
  param_list source, target;
  source.set_float(h("a"), 1.0f);
  source.set_string(h("b"), "text");
  source.set_int(h("c"), 3);
  target.copy_from(source);  // into an empty list: appended in order
  EXPECT_EQ(target.size(), 3u);
  EXPECT_STREQ(target.get_string_plain(h("b")), "text");

  param_list other;
  other.set_int(h("c"), 30);
  other.set_int(h("d"), 4);
  target.copy_from(other);  // into a filled one: updated and inserted
  EXPECT_EQ(target.size(), 4u);
  EXPECT_EQ(target.get_int_plain(h("c")), 30);
  EXPECT_EQ(target.get_int_plain(h("d")), 4);
  for (uint32_t i = 1; i < target.size(); ++i)
    EXPECT_LT(target.entries->data[i - 1]->name, target.entries->data[i]->name);
}

// A list as the pack holds it: the 32-byte structure, its presence byte, the
// vector header and two values.
TEST(ParamList, LoadsInPlace) {
  bind_param_mash_classes();
  register_mash_classes();
  mash_writer w;
  size_t list_at = w.place(8, 32);
  w.presence(true);
  w.place(4, 20);
  w.ptr_vector(2);
  uint32_t a = h("alpha"), b = h("beta");
  const bool a_first = a < b;
  for (int i = 0; i < 2; ++i) {
    bool is_float = (i == 0) == a_first;
    size_t at = w.object(is_float ? "param_float" : "param_string", is_float ? 16 : 24);
    w.m.patch_u32(at + 4, is_float ? PARAM_FLOAT : PARAM_STRING);
    w.m.patch_u32(at + 8, is_float ? a : b);
    if (is_float)
      w.m.patch_f32(at + 12, 0.25f);
    else
      w.string("beta text");
  }
  fixture_buffer buffer(w.finish(16));
  mash_info info(2, buffer.data(), buffer.size(), true);
  auto* list = reinterpret_cast<param_list*>(info.take(0, 8, 32));
  ASSERT_EQ(reinterpret_cast<uint8_t*>(list), buffer.data() + list_at);
  list->unmash(info, nullptr, 0);
  ASSERT_TRUE(info.ok());
  list->reset();
  EXPECT_EQ(list->owned, 0);
  EXPECT_EQ(list->get_float(a, 0.0f, nullptr), 0.25f);
  EXPECT_STREQ(list->get_string(b, "", nullptr), "beta text");
  // A name added later goes into the same vector, grown onto the heap.
  list->set_int(h("gamma"), 5);
  EXPECT_EQ(list->get_int_plain(h("gamma")), 5);
  EXPECT_EQ(list->size(), 3u);
  list->release();
  EXPECT_EQ(list->entries, nullptr);
}

TEST(ParamList, WithoutTheMarkerTheListIsEmpty) {
  mash_writer w;
  w.place(8, 32);
  w.presence(false);
  fixture_buffer buffer(w.finish(16));
  mash_info info(2, buffer.data(), buffer.size(), true);
  auto* list = reinterpret_cast<param_list*>(info.take(0, 8, 32));
  buffer.set_u32(16, 0xDEADBEEF);  // a stale entries word is not trusted
  list->unmash(info, nullptr, 0);
  list->reset();
  EXPECT_EQ(list->entries, nullptr);
  EXPECT_EQ(list->get_int(h("x"), 2, nullptr), 2);
}

}  // namespace
