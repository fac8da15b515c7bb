#include "resources/params/param_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/strings/string_hash.h"
#include "crt/crt.h"
#include "resources/params/param_list.h"
#include "resources/params/param_test_blocks.h"

namespace {

using param_test::test_block;
using param_test::factory_block;
using param_test::block_counters;

uint32_t h(const char* s) { return compute_string_hash(s); }

// One value of each kind, all named 1 and all holding "one" in their kind's
// terms, in kind order.
std::vector<std::unique_ptr<param_base>> one_of_each() {
  std::vector<std::unique_ptr<param_base>> v;
  v.emplace_back(new param_float(1, 1.0f));
  v.emplace_back(new param_int(1, 1));
  v.emplace_back(new param_hash(1, 1));
  v.emplace_back(new param_vector3d(1, vector3d(1, 1, 1)));
  v.emplace_back(new param_float_variance(1, {1.0f, 0.0f}));
  v.emplace_back(new param_string(1, mString("1")));
  v.emplace_back(new param_class(1, nullptr));
  v.emplace_back(new param_entity(1, 1));
  v.emplace_back(new param_pointer(1, reinterpret_cast<void*>(1)));
  return v;
}

// What each getter answers, as a tuple of plain numbers.
struct answers {
  float f;
  int32_t i;
  uint32_t hash;
  float vx;
  float fv_base;
  std::string text;
  bool block;
  uint32_t entity;
  bool pointer;
};

answers read_all(const param_base& p) {
  uint32_t hash = 77;
  return {p.get_float(),
          p.get_int(),
          *p.get_hash(&hash),
          p.get_vector3d().x,
          p.get_float_variance().base,
          p.get_string().c_str(),
          p.get_class() != nullptr,
          p.get_entity(),
          p.get_pointer() != nullptr};
}

TEST(ParamValues, EachKindAnswersItsOwnGetterAndTheDefaultsOfTheOthers) {
  block_counters::reset();
  param_block_factory_set(factory_block::hash, &factory_block::make);
  auto values = one_of_each();
  factory_block source;
  values[PARAM_CLASS]->set_class_copy(source);
  for (uint32_t k = 0; k < 9; ++k) {
    const param_base& p = *values[k];
    EXPECT_EQ(p.kind, k);
    EXPECT_EQ(param_kind_of_class(p.get_class_hash()), k);
    EXPECT_TRUE(p.is_a(param_base::mash_class_hash));
    EXPECT_TRUE(p.is_a(mash_virtual_base::mash_class_hash));
    const answers a = read_all(p);
    EXPECT_EQ(a.f, k == PARAM_FLOAT ? 1.0f : 0.0f) << k;
    EXPECT_EQ(a.i, k == PARAM_INT ? 1 : 0) << k;
    EXPECT_EQ(a.hash, k == PARAM_HASH ? 1u : 0u) << k;
    EXPECT_EQ(a.vx, k == PARAM_VECTOR3D ? 1.0f : 0.0f) << k;
    EXPECT_EQ(a.fv_base, k == PARAM_FLOAT_VARIANCE ? 1.0f : 0.0f) << k;
    EXPECT_EQ(a.text, k == PARAM_STRING ? "1" : "") << k;
    EXPECT_EQ(a.block, k == PARAM_CLASS) << k;
    EXPECT_EQ(a.entity, k == PARAM_ENTITY ? 1u : 0u) << k;
    EXPECT_EQ(a.pointer, k == PARAM_POINTER) << k;
  }
  EXPECT_EQ(param_kind_of_class(param_base::mash_class_hash), static_cast<uint32_t>(PARAM_ABSENT));

  // Every setter on every kind: only the kind's own one changes anything.
  for (uint32_t k = 0; k < 9; ++k) {
    param_base& p = *values[k];
    const answers before = read_all(p);
    for (uint32_t s = 0; s < 9; ++s) {
      if (s == k) continue;
      switch (s) {
        case PARAM_FLOAT: p.set_float(5.0f); break;
        case PARAM_INT: p.set_int(5); break;
        case PARAM_HASH: p.set_hash(5); break;
        case PARAM_VECTOR3D: p.set_vector3d(vector3d(5, 5, 5)); break;
        case PARAM_FLOAT_VARIANCE: p.set_float_variance({5.0f, 0.0f}); break;
        case PARAM_STRING: p.set_string(mString("5")); break;
        case PARAM_CLASS: p.set_class_by_hash(factory_block::hash); break;
        case PARAM_ENTITY: p.set_entity(5); break;
        case PARAM_POINTER: p.set_pointer(&p); break;
      }
    }
    const answers after = read_all(p);
    EXPECT_EQ(after.f, before.f);
    EXPECT_EQ(after.i, before.i);
    EXPECT_EQ(after.hash, before.hash);
    EXPECT_EQ(after.vx, before.vx);
    EXPECT_EQ(after.fv_base, before.fv_base);
    EXPECT_EQ(after.text, before.text);
    EXPECT_EQ(after.block, before.block);
    EXPECT_EQ(after.entity, before.entity);
    EXPECT_EQ(after.pointer, before.pointer);
  }
  values.clear();
  param_texts_frame_purge();
  param_block_factory_set(factory_block::hash, nullptr);
}

TEST(ParamValues, TheSharedDefaultsAreOneConstantEach) {
  param_int a(1, 5);
  param_float b(2, 5.0f);
  EXPECT_EQ(&a.get_vector3d(), &b.get_vector3d());
  EXPECT_EQ(&a.get_float_variance(), &b.get_float_variance());
  EXPECT_EQ(&a.get_string(), &b.get_string());
  EXPECT_EQ(&a.get_entity(), &b.get_entity());
  // A list's absent read copies the default out and leaves it as it was.
  param_list list;
  list.set_int(3, 1);
  vector3d out(9, 9, 9);
  list.get_vector3d(&out, 3, nullptr, nullptr);  // an int read as a vector
  out.x = 4.0f;
  EXPECT_EQ(a.get_vector3d().x, 0.0f);
}

TEST(ParamValues, EqualsOnlyWithinAKind) {
  auto left = one_of_each();
  auto right = one_of_each();
  for (uint32_t i = 0; i < 9; ++i)
    for (uint32_t j = 0; j < 9; ++j)
      EXPECT_EQ(left[i]->equals(*right[j]), i == j) << i << " against " << j;

  param_float a(1, 1.0f), b(2, 1.0f), c(1, 1.5f);
  EXPECT_TRUE(a.equals(b));  // names play no part
  EXPECT_FALSE(a.equals(c));
  param_vector3d va(1, vector3d(1, 2, 3)), vb(1, vector3d(1, 2, 4));
  EXPECT_FALSE(va.equals(vb));
  param_string abc(1, mString("abc")), abc2(2, mString("abc")), abd(1, mString("abd"));
  EXPECT_TRUE(abc.equals(abc2));
  EXPECT_FALSE(abc.equals(abd));
}

TEST(ParamValues, StringEqualityLooksAtTheFirst65535Characters) {
  const std::string stem(65535, 'a');
  param_string x(1, mString((stem + "x").c_str())), y(1, mString((stem + "y").c_str()));
  EXPECT_TRUE(x.equals(y));
  std::string early_x = stem, early_y = stem;
  early_x[65534] = 'x';
  early_y[65534] = 'y';
  param_string ex(1, mString(early_x.c_str())), ey(1, mString(early_y.c_str()));
  EXPECT_FALSE(ex.equals(ey));
}

// The first rand() of a seed, without moving the caller's generator.
int first_draw(unsigned seed) { return static_cast<int>(((seed * 214013u + 2531011u) >> 16) & 0x7FFFu); }
int second_draw(unsigned seed) { return first_draw(seed * 214013u + 2531011u); }

unsigned seed_where(bool (*fits)(unsigned)) {
  for (unsigned s = 1; s < 50000000u; ++s)
    if (fits(s)) return s;
  return 0;
}

TEST(ParamValues, RandomValueSpansBaseMinusToBasePlusVariance) {
  const unsigned low = seed_where([](unsigned s) { return first_draw(s) == 0; });
  const unsigned high = seed_where([](unsigned s) { return first_draw(s) == 32767; });
  ASSERT_NE(low, 0u);
  ASSERT_NE(high, 0u);
  const float_variance v{2.0f, 0.5f};
  srand(low);
  EXPECT_EQ(v.random_value(), 1.5f);
  srand(high);
  EXPECT_EQ(v.random_value(), 2.5f);
  const float_variance fixed{3.0f, 0.0f};
  srand(low);
  EXPECT_EQ(fixed.random_value(), 3.0f);
  // Any other draw, as the double-precision steps give it.
  srand(3);
  const int r = first_draw(3);
  const float t = static_cast<float>(static_cast<double>(r) * (1.0 / 32767.0) * 2.0);
  EXPECT_EQ(v.random_value(), static_cast<float>((static_cast<double>(t) - 1.0) * 0.5 + 2.0));
}

TEST(ParamValues, RandomDrawsUseTheCallingThreadsGenerator) {
  const float_variance v{0.0f, 1.0f};
  srand(11);
  std::vector<float> alone;
  for (int i = 0; i < 8; ++i) alone.push_back(v.random_value());

  srand(11);
  std::vector<float> mixed;
  float worker_first = 0.0f;
  for (int i = 0; i < 8; ++i) {
    mixed.push_back(v.random_value());
    if (i == 3) {
      // A job's draws on another thread: that thread starts from seed 1 and
      // never moves this one's sequence.
      std::thread job([&] {
        worker_first = v.random_value();
        for (int j = 0; j < 100; ++j) v.random_value();
      });
      job.join();
    }
  }
  EXPECT_EQ(mixed, alone);
  srand(1);
  EXPECT_EQ(worker_first, v.random_value());
}

// Kept as designed: a float variance compares one fresh sample of each, so
// two equal ranges are equal only when their samples happen to match.
TEST(ParamValues, FloatVarianceEqualityComparesOneSampleOfEach) {
  param_float_variance a(1, {2.0f, 1.0f}), b(2, {2.0f, 1.0f});
  const unsigned twin = seed_where([](unsigned s) { return first_draw(s) == second_draw(s); });
  ASSERT_NE(twin, 0u);
  srand(twin);
  EXPECT_TRUE(a.equals(b));
  const unsigned apart = seed_where([](unsigned s) { return first_draw(s) != second_draw(s); });
  srand(apart);
  EXPECT_FALSE(a.equals(b));
  EXPECT_FALSE(a.equals(param_float(1, 2.0f)));

  // Without variance the samples are the bases.
  param_float_variance f2(1, {2.0f, 0.0f}), g2(2, {2.0f, 0.0f}), f3(3, {3.0f, 0.0f});
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(f2.equals(g2));
    EXPECT_FALSE(f2.equals(f3));
  }
}

// Kept as designed: equals on a float variance draws twice, the receiver's
// sample first, and a value of another kind draws nothing.
TEST(ParamValues, FloatVarianceEqualityDrawsTwiceReceiverFirst) {
  auto state_after = [](unsigned seed, int draws) {
    srand(seed);
    for (int i = 0; i < draws; ++i) rand();
    return rand();
  };
  const int third = state_after(5, 2), first = state_after(5, 0);
  param_float_variance a(1, {10.0f, 1.0f}), b(2, {20.0f, 1.0f});
  srand(5);
  EXPECT_FALSE(a.equals(b));
  EXPECT_EQ(rand(), third);
  srand(5);
  EXPECT_FALSE(a.equals(param_int(1, 10)));
  EXPECT_EQ(rand(), first);

  // The receiver's sample comes from the first draw: a range of width 0
  // whose base is the wide range's first sample matches it only when the
  // wide range is the receiver.
  param_float_variance wide(3, {0.0f, 1.0f});
  srand(9);
  const float first_sample = wide.value.random_value();
  const float second_sample = wide.value.random_value();
  ASSERT_NE(first_sample, second_sample);
  param_float_variance fixed(4, {first_sample, 0.0f});
  srand(9);
  EXPECT_TRUE(wide.equals(fixed));
  srand(9);
  EXPECT_FALSE(fixed.equals(wide));
}

TEST(ParamValues, CloneCopiesNameKindAndValue) {
  auto values = one_of_each();
  for (uint32_t k = 0; k < 9; ++k) {
    param_base& p = *values[k];
    p.name = 0x80000000u + k;
    std::unique_ptr<param_base> c(p.clone());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->get_class_hash(), p.get_class_hash());
    EXPECT_EQ(c->name, p.name);
    EXPECT_EQ(c->kind, k);
    EXPECT_EQ(c->get_size(), p.get_size());
    // Two blockless class values hold the same (null) block.
    EXPECT_TRUE(c->equals(p)) << k;
  }
  std::unique_ptr<param_base> s(values[PARAM_STRING]->clone());
  EXPECT_NE(s->get_string().c_str(), values[PARAM_STRING]->get_string().c_str());  // a text of its own
}

TEST(ParamValues, AssignTakesTheValueOfTheSameKindOnly) {
  param_float f(1, 1.0f);
  f.assign(param_float(2, 3.0f));
  EXPECT_EQ(f.get_float(), 3.0f);
  EXPECT_EQ(f.name, 1u);
  f.assign(param_int(2, 9));  // another kind: nothing, not its 0.0
  EXPECT_EQ(f.get_float(), 3.0f);
  EXPECT_EQ(f.kind, static_cast<uint32_t>(PARAM_FLOAT));

  param_vector3d v(1, vector3d(1, 2, 3));
  v.assign(param_vector3d(1, vector3d(4, 5, 6)));
  EXPECT_EQ(v.get_vector3d().z, 6.0f);
  v.assign(param_string(1, mString("x")));
  EXPECT_EQ(v.get_vector3d().z, 6.0f);

  param_string s(1, mString("before"));
  s.assign(param_string(1, mString("after")));
  EXPECT_STREQ(s.get_string().c_str(), "after");
  s.assign(param_hash(1, 4));
  EXPECT_STREQ(s.get_string().c_str(), "after");
  param_texts_frame_purge();
}

TEST(ParamValues, AReplacedTextLivesUntilTheFramePurge) {
  param_texts_frame_purge();
  (void)param_int(0, 0).get_string();  // the shared default string, made on first use
  const uint32_t live = mString::live_count();
  {
    param_string s(1, mString("a longer first text"));
    const char* held = s.get_string().c_str();
    // Shorter: an in-place assignment would have written over the held text.
    s.set_string(mString("short"));
    EXPECT_STREQ(held, "a longer first text");
    EXPECT_STREQ(s.get_string().c_str(), "short");
    s.assign(param_string(2, mString("third")));
    EXPECT_EQ(param_texts_retired(), 2u);
    EXPECT_STREQ(held, "a longer first text");
    param_texts_frame_purge();
    EXPECT_EQ(param_texts_retired(), 0u);
    EXPECT_STREQ(s.get_string().c_str(), "third");
    // An empty value has no text of its own to keep.
    param_string empty(3, mString());
    empty.set_string(mString("x"));
    EXPECT_EQ(param_texts_retired(), 0u);
  }
  EXPECT_EQ(mString::live_count(), live);
}

TEST(ParamValues, ClassValuesOwnTheirBlocks) {
  block_counters::reset();
  param_block_factory_set(factory_block::hash, &factory_block::make);
  factory_block source;
  source.word = 42;
  {
    param_class a(1, &source);  // a new block of the source's class, copied
    ASSERT_NE(a.get_class(), nullptr);
    EXPECT_NE(a.get_class(), &source);
    EXPECT_EQ(static_cast<factory_block*>(a.get_class())->word, 42u);

    std::unique_ptr<param_base> c(a.clone());
    ASSERT_NE(c->get_class(), nullptr);
    EXPECT_NE(c->get_class(), a.get_class());  // never shared
    EXPECT_FALSE(c->equals(a));
    EXPECT_TRUE(a.equals(a));

    // A blockless value clones to a blockless value.
    param_class none(2, nullptr);
    std::unique_ptr<param_base> none_clone(none.clone());
    EXPECT_EQ(none_clone->get_class(), nullptr);
    EXPECT_EQ(none_clone->kind, static_cast<uint32_t>(PARAM_CLASS));

    // Assign copies into the receiver's own block, making one when it has
    // none; a blockless source leaves the receiver's block.
    source.word = 7;
    param_class b(3, nullptr);
    b.assign(param_class(4, &source));
    ASSERT_NE(b.get_class(), nullptr);
    EXPECT_EQ(static_cast<factory_block*>(b.get_class())->word, 7u);
    param_block_creatable_class* kept = b.get_class();
    b.assign(none);
    EXPECT_EQ(b.get_class(), kept);

    // The factory: unknown hashes give no block; a held block stays.
    param_class d(5, nullptr);
    d.set_class_by_hash(h("not_a_block_class"));
    EXPECT_EQ(d.get_class(), nullptr);
    d.set_class_by_hash(factory_block::hash);
    ASSERT_NE(d.get_class(), nullptr);
    kept = d.get_class();
    d.set_class_by_hash(factory_block::hash);
    EXPECT_EQ(d.get_class(), kept);
  }
  // a, its clone, b's block, the temporary's and d's: each destroyed once.
  EXPECT_EQ(block_counters::made, block_counters::destroyed);
  param_block_factory_set(factory_block::hash, nullptr);
}

TEST(ParamValues, TheFactoryKnowsItsThreeClassesByHash) {
  EXPECT_EQ(mash_name_hash("als::cloned_anim_pool"), 0x0CC0CB46u);
  EXPECT_EQ(mash_name_hash("combo_move_data"), 0x289FB91Fu);
  EXPECT_EQ(mash_name_hash("als::expression_animation_data"), 0x2B15B4DCu);
  EXPECT_EQ(create_param_block_from_hash(0), nullptr);
  EXPECT_FALSE(param_block_factory_set(h("test_param_block"), &factory_block::make));
}

}  // namespace
