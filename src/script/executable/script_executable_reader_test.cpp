/*
 * Checks the script executable loader from both sides, with images it has to read in place and
 * images it has to refuse. Images come from bytes laid by hand, from script_builder or from
 * assembler text, and the hand-laid one ties the builder and the loader to the same bytes. A
 * typical test copies the image into a buffer, loads it, looks at the records through the returned
 * pointer and ends with a teardown. Those records lie inside the buffer, so the buffer has to
 * outlive them. Strings are counted in a global live count, which two tests compare before and
 * after to show that loading and teardown balance.
 */
#include "script/executable/script_executable_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/strings/string_hash.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/writers/script_assembler.h"
#include "fixtures/scripts/writers/script_builder.h"
#include "resources/mash/damage_cases.h"
#include "script/executable/script_opcodes.h"

namespace L = script_image_layout;

// The writers restate the layout; it must be the one the loader reads.
static_assert(L::executable_size == sizeof(script_executable));
static_assert(L::object_size == sizeof(script_object));
static_assert(L::function_size == sizeof(script_function));
static_assert(L::global_size == sizeof(script_global_var));
static_assert(L::string_record_size == sizeof(mString));
// Equal sizes would still hold if two fields of the same width changed places, so the offsets are
// compared one by one. A new field that the writers fill needs its own line here.
static_assert(L::exe_globals_object == offsetof(script_executable, globals_object));
static_assert(L::exe_code_size == offsetof(script_executable, code_size));
static_assert(L::exe_flags == offsetof(script_executable, flags));
static_assert(L::object_parent == offsetof(script_object, parent));
static_assert(L::object_instance_size == offsetof(script_object, instance_data_size));
static_assert(L::object_constructor == offsetof(script_object, constructor));
static_assert(L::object_destructor == offsetof(script_object, destructor));
static_assert(L::object_prologue_skip == offsetof(script_object, prologue_skip));
static_assert(L::object_flags == offsetof(script_object, flags));
static_assert(L::function_signature_hash == offsetof(script_function, signature_hash));
static_assert(L::function_kill_key == offsetof(script_function, kill_key));
static_assert(L::function_code == offsetof(script_function, code));
static_assert(L::function_argument_bytes == offsetof(script_function, argument_bytes));
static_assert(L::function_flags == offsetof(script_function, flags));
static_assert(L::global_offset == offsetof(script_global_var, offset));
static_assert(L::global_kind == offsetof(script_global_var, kind));
static_assert(L::global_number == offsetof(script_global_var, number));
static_assert(L::global_word == offsetof(script_global_var, word));
// The flag bits are restated by the writers as well, so a changed bit value has to stop the build
// here instead of producing images with another meaning.
static_assert(L::object_flag_global == script_object_global);
static_assert(L::object_flag_sorted == script_object_sorted_functions);
static_assert(L::object_flag_singleton == script_object_singleton);

namespace {

// The smallest executable, laid by hand: name "x", no objects, globals or
// strings, and one yield instruction.
std::vector<uint8_t> hand_laid_minimal() {
  // The header takes 16 bytes, the data stream runs from 16 to 144, and the lengths and counts
  // follow from 144 to 160.
  byte_writer w;
  w.u32(0);
  w.u32(16);
  w.u32(144);  // end of the data stream
  w.u32(0);
  w.zeros(108);  // the record at 16
  // Index 0 would name the first object, so "none" has to be written as -1; the zeros laid above
  // are not enough.
  w.patch_u32(16 + 40, 0xFFFFFFFFu);  // no globals object
  // The size is in bytes, and one instruction without an operand is a single 16-bit word.
  w.patch_u32(16 + 88, 2);            // code size
  w.text("x");                        // name at 124
  w.zeros(2);                         // realigned to 128
  w.u16(0x2D00);                      // yield, kind 0, no value
  // The code ends at 130, and 14 more bytes bring the data stream to the 144 given in the header.
  w.zeros(14);                        // data stream padded to 16
  // The length leaves out the closing zero: "x" counts as 1 here but takes two bytes at 124.
  w.u32(1);                           // name length
  w.u32(0);                           // objects
  w.u32(0);                           // globals
  w.u32(0);                           // strings
  return w.bytes;
}

}  // namespace

// The whole vectors are compared, so header words, padding and the trailing counts must match too,
// not just the fields a loader would look at.
TEST(ScriptExecutableReader, BuilderLaysTheHandWrittenMinimalImage) {
  script_builder b("x");
  b.op(script_op_yield);
  EXPECT_EQ(b.build(), hand_laid_minimal());
}

TEST(ScriptExecutableReader, ReadsTheHandWrittenMinimalImage) {
  fixture_buffer buf(hand_laid_minimal());
  // The count is shared by the whole process, so only the difference from this value means
  // anything.
  const uint32_t strings_before = mString::live_count();
  script_executable* exe = script_executable_load_image(buf.data(), buf.size());
  ASSERT_NE(exe, nullptr);
  // The address shows that nothing was copied: the record is the buffer's own bytes at 16, right
  // behind the header.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(exe), buf.data() + 16);
  EXPECT_STREQ(exe->name.c_str(), "x");
  EXPECT_EQ(exe->objects.count, 0u);
  EXPECT_EQ(exe->objects.data, nullptr);
  EXPECT_EQ(exe->globals.count, 0u);
  EXPECT_EQ(exe->strings.count, 0u);
  EXPECT_EQ(exe->code_size, 2u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(exe->code), buf.data() + 128);
  EXPECT_EQ(exe->flags, 0x8002u);
  EXPECT_EQ(exe->globals_object_index(), -1);
  // Only the name adds to the count here, since the image has no globals and no string table
  // entries.
  EXPECT_EQ(mString::live_count(), strings_before + 1);
  script_executable_teardown(exe);
  EXPECT_EQ(mString::live_count(), strings_before);
}

namespace {

// Two objects with a parent, sorted functions, tracking lists, globals of
// every kind and strings, built by the assembler.
const char* const sample_source = R"asm(
executable sample
object child parent=base size=12 sorted track=4:0,8:1
function zeta(num) args=8 track=4:0
  push.1 local -8
  yield
function init() ctor
  push.1 str "hello"
  pop_store.1
  return
function alpha() kill=7 flags=0x10
  call func base base_fn()
  return
object base size=8 global
function base_init() ctor
  return
function base_fn()
  push.1 num 1.0
  return
globals base
global counter offset=0 num=2.5
global flags offset=4 word=0x1234
global title offset=4 str="hello"
global list offset=0 array
global worker offset=4 none fn=work(num) args=8
  return
)asm";

}  // namespace

TEST(ScriptExecutableReader, ReadsABuiltImageInPlace) {
  std::string error;
  script_image_map map;
  std::vector<uint8_t> image = script_assemble_image(sample_source, &error, &map);
  ASSERT_FALSE(image.empty()) << error;
  fixture_buffer buf(image);
  script_executable* exe = script_executable_load_image(buf.data(), buf.size());
  ASSERT_NE(exe, nullptr);
  EXPECT_STREQ(exe->name.c_str(), "sample");
  ASSERT_EQ(exe->objects.count, 2u);
  // Objects by name hash.
  EXPECT_LT(exe->objects[0]->name_hash, exe->objects[1]->name_hash);
  const uint32_t child_hash = compute_string_hash("child");
  // Which object comes first depends on the hashes of the two names, so the test finds them by
  // hash and does not assume an index.
  script_object* child = exe->objects[0]->name_hash == child_hash ? exe->objects[0] : exe->objects[1];
  script_object* base = child == exe->objects[0] ? exe->objects[1] : exe->objects[0];
  const int32_t base_index = base == exe->objects[0] ? 0 : 1;
  // Before binding, the parent word still holds an index into the object list, which is why it can
  // be compared with base_index.
  EXPECT_EQ(child->parent_index(), base_index);
  EXPECT_EQ(base->parent_index(), -1);
  EXPECT_EQ(exe->globals_object_index(), base_index);
  EXPECT_EQ(child->instance_data_size, 12);
  // The source asks only for sorted; the other bit is the one the post-load step sets on every
  // object.
  EXPECT_EQ(child->flags, script_object_sorted_functions | script_object_may_have_threads);
  ASSERT_EQ(child->member_tracking.count, 2u);
  EXPECT_EQ(child->member_tracking.data[0], script_tracking_entry(4, 0));
  EXPECT_EQ(child->member_tracking.data[1], script_tracking_entry(8, 1));
  // Sorted: the constructor first, then by signature hash.
  ASSERT_EQ(child->functions.count, 3u);
  EXPECT_EQ(child->constructor, 0);
  EXPECT_EQ(child->destructor, -1);
  // init() is declared second but stands at index 0, in line with the constructor index checked
  // above.
  EXPECT_EQ(child->functions[0]->signature_hash, compute_string_hash("init()"));
  EXPECT_LT(child->functions[1]->signature_hash, child->functions[2]->signature_hash);
  // The order of zeta(num) and alpha() follows from their hashes, so both are looked for by
  // signature.
  for (uint32_t i = 0; i < 3; ++i) {
    const script_function* f = child->functions[i];
    if (f->signature_hash == compute_string_hash("zeta(num)")) {
      EXPECT_EQ(f->argument_bytes, 8);
      ASSERT_EQ(f->tracking.count, 1u);
      EXPECT_EQ(f->tracking.data[0], script_tracking_entry(4, 0));
      // Sorting moves the function records, not the code: zeta(num) is declared first, so its code
      // still starts at 0 wherever its record ends up.
      EXPECT_EQ(f->code_offset(), 0u);
    }
    if (f->signature_hash == compute_string_hash("alpha()")) {
      EXPECT_EQ(f->kill_key, 7u);
      EXPECT_EQ(f->flags, script_function_large_stack);
    }
  }
  // Globals.
  ASSERT_EQ(exe->globals.count, 5u);
  // Globals keep the order of the source, unlike objects, so fixed indices are fine from here on.
  EXPECT_STREQ(exe->globals[0]->name.c_str(), "counter");
  EXPECT_EQ(exe->globals[0]->kind, script_global_kind_number);
  EXPECT_FLOAT_EQ(exe->globals[0]->number, 2.5f);
  EXPECT_EQ(exe->globals[1]->kind, script_global_kind_word);
  EXPECT_EQ(exe->globals[1]->word, 0x1234u);
  // For a string global the kind field is itself the index into the string table.
  EXPECT_EQ(exe->globals[2]->kind, 0);  // "hello" is string 0
  EXPECT_EQ(exe->globals[3]->kind, script_global_kind_array);
  EXPECT_EQ(exe->globals[0]->function, nullptr);
  ASSERT_NE(exe->globals[4]->function, nullptr);
  EXPECT_EQ(exe->globals[4]->function->signature_hash, compute_string_hash("work(num)"));
  // The function of a global has its code in the same block as the object functions, and the map
  // gives its place under "@global" and the global's name.
  EXPECT_EQ(exe->globals[4]->function->code_offset(), map.labels.at("@global worker"));
  // One interned string.
  ASSERT_EQ(exe->strings.count, 1u);
  // The text "hello" is used by init() and by the global title, yet it takes one table entry.
  EXPECT_STREQ(exe->strings[0]->c_str(), "hello");
  // The worker's body is the last code in the source and consists of one return, so the block ends
  // two bytes after its label.
  EXPECT_EQ(exe->code_size, static_cast<uint32_t>(map.labels.at("@global worker") + 2));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(exe->code), buf.data() + map.code);
  script_executable_teardown(exe);
}

// Five letters and the closing zero fill 124 to 129. The next free byte, 130, is not a multiple of
// 4, so the code moves up to 132.
TEST(ScriptExecutableReader, StringOfFiveTakesSixBytesAndRealigns) {
  script_builder b("abcde");
  b.op(script_op_yield);
  std::vector<uint8_t> image = b.build();
  // Name text at 124, six bytes with its zero, then the code at 132.
  EXPECT_EQ(std::memcmp(&image[124], "abcde\0", 6), 0);
  fixture_buffer buf(image);
  script_executable* exe = script_executable_load_image(buf.data(), buf.size());
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(exe->code), buf.data() + 132);
  script_executable_teardown(exe);
}

TEST(ScriptExecutableReader, EmptyNameAndEmptyStringUseTheSharedEmptyText) {
  script_builder b("");
  // Four bytes are just enough for the global at offset 0, because 0 + 4 <= 4; a smaller instance
  // would have the image refused for another reason.
  b.object("o", "").instance_data_size = 4;
  b.globals_object("o");
  b.global("g", 0).kind = static_cast<int32_t>(b.intern(""));
  b.op(script_op_yield);
  fixture_buffer buf(b.build());
  script_executable* exe = script_executable_load_image(buf.data(), buf.size());
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(exe->name.length(), 0);
  ASSERT_EQ(exe->strings.count, 1u);
  // This compares addresses, not text: both empty strings have to point at the very same
  // characters.
  EXPECT_EQ(exe->strings[0]->c_str(), exe->name.c_str());
  script_executable_teardown(exe);
}

TEST(ScriptExecutableReader, CodeOffsetBitZeroIsIgnored) {
  script_builder b("odd");
  b.object("o");
  // Eight yields of two bytes each fill 0x00 to 0x0F, so the return added below starts at 0x10.
  for (int i = 0; i < 8; ++i) b.op(script_op_yield);
  script_function_def& f = b.function("o", "f()");
  f.stored_code = true;
  // 0x11 is 0x10 with bit 0 set. The load has to take it as 0x10, an instruction start, and
  // code_offset() has to give it back without the bit.
  f.code_offset = 0x11;
  b.op(script_op_return);
  fixture_buffer buf(b.build());
  script_executable* exe = script_executable_load_image(buf.data(), buf.size());
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(exe->objects[0]->functions[0]->code_offset(), 0x10u);
  script_executable_teardown(exe);
}

namespace {

// One refused image. A null setup means base_setup, and a null damage means that the image is
// already bad as built; what labels the failure message.
struct malformed {
  const char* what;
  std::function<void(script_builder&)> setup;  // declarations and code
  std::function<void(std::vector<uint8_t>&, const script_image_map&)> damage;
};

// The valid starting point for the damage cases. Its code is 8 bytes: the push takes 0 to 5 with
// its four-byte number, and the return is at 6, so 0 and 6 are the only instruction starts. The
// global sits at the last place that fits, as 4 + 4 <= 8. Changing these sizes changes what the
// patched values below mean.
void base_setup(script_builder& b) {
  script_object_def& o = b.object("o");
  o.instance_data_size = 8;
  o.flags = script_object_global;
  b.function("o", "init()");
  o.constructor = "init()";
  b.op_num(script_op_push, 1, 1.0f);
  b.op(script_op_return);
  b.globals_object("o");
  b.global("g", 4).kind = script_global_kind_word;
}

// Overwrites four bytes in place, in the host's byte order; the caller has to make sure that at +
// 4 lies within the image.
void put(std::vector<uint8_t>& image, uint32_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); }

}  // namespace

TEST(ScriptExecutableReader, MalformedImagesAreRefusedWithAReport) {
  // Each row should break one rule and leave the rest valid, or it could be refused for the wrong
  // reason. Patched values sit close to the limit where they can: a global at 5 needs 5 + 4 = 9 of
  // 8 bytes, and parent 1 is out of range with one object while parent 0 is the object itself.
  // Jump offsets count from the end of the jump: behind the base code it takes 8 to 11, so -8
  // gives 4, inside the push operand.
  const std::vector<malformed> cases = {
      {"cut inside the record", nullptr, [](auto& img, auto&) { img.resize(60); }},
      {"data stream cut behind the code", nullptr, [](auto& img, auto& m) { put(img, 8, m.code + 2); img.resize(m.code + 2); }},
      {"odd code size", nullptr, [](auto& img, auto& m) { put(img, m.executable + 88, 5); }},
      {"code size past the stream", nullptr, [](auto& img, auto& m) { put(img, m.executable + 88, 0x1000); }},
      {"huge object count", nullptr, [](auto& img, auto& m) { put(img, m.prefix + 4, 0x7FFFFFFF); }},
      {"parent out of range", nullptr, [](auto& img, auto& m) { put(img, m.objects[0] + 4, 1); }},
      {"parent is itself", nullptr, [](auto& img, auto& m) { put(img, m.objects[0] + 4, 0); }},
      {"constructor past the functions", nullptr, [](auto& img, auto& m) { put(img, m.objects[0] + 40, 1); }},
      {"destructor below -1", nullptr, [](auto& img, auto& m) { put(img, m.objects[0] + 44, 0xFFFFFFFE); }},
      {"negative instance size", nullptr, [](auto& img, auto& m) { put(img, m.objects[0] + 16, 0xFFFFFFF0); }},
      {"globals object out of range", nullptr, [](auto& img, auto& m) { put(img, m.executable + 40, 3); }},
      {"global past the instance", nullptr, [](auto& img, auto& m) { put(img, m.globals[0] + 20, 5); }},
      {"negative global offset", nullptr, [](auto& img, auto& m) { put(img, m.globals[0] + 20, 0xFFFFFFFC); }},
      {"global string past the table", nullptr, [](auto& img, auto& m) { put(img, m.globals[0] + 24, 0); }},
      {"code offset past the code", nullptr, [](auto& img, auto& m) { put(img, m.functions[0][0] + 32, 0x40); }},
      {"code offset inside an operand", nullptr, [](auto& img, auto& m) { put(img, m.functions[0][0] + 32, 2); }},
      {"prologue skip into an operand", nullptr, [](auto& img, auto& m) { put(img, m.objects[0] + 48, 2); }},
      {"prologue skip past the code", nullptr, [](auto& img, auto& m) { put(img, m.objects[0] + 48, 0x100); }},
      {"member tracking past the instance",
       [](script_builder& b) { base_setup(b); auto& t = b.object("t"); t.instance_data_size = 8; t.member_tracking = {script_tracking_entry(6, 0)}; },
       nullptr},
      {"member tracking kind 5",
       [](script_builder& b) { base_setup(b); auto& t = b.object("t"); t.instance_data_size = 8; t.member_tracking = {script_tracking_entry(0, 5)}; },
       nullptr},
      {"argument tracking past the arguments",
       [](script_builder& b) { base_setup(b); b.function("o", "f(num)", 8).tracking = {script_tracking_entry(6, 0)}; b.op(script_op_return); },
       nullptr},
      {"last instruction runs past the end",
       [](script_builder& b) { base_setup(b); b.raw_words({script_code_header(script_op_push, 1, 1), 0x3F80}); },
       nullptr},
      {"switch table runs past the end",
       [](script_builder& b) { base_setup(b); b.raw_words({script_code_header(script_op_switch, 16, 0), 40, 0}); },
       nullptr},
      {"jump into an operand",
       [](script_builder& b) { base_setup(b); b.op_short(script_op_jump, 3, 0, -8); }, nullptr},
      {"jump past the end",
       [](script_builder& b) { base_setup(b); b.op_short(script_op_jump_if_false, 3, 0, 2); }, nullptr},
      {"jump to the code's end",
       [](script_builder& b) { base_setup(b); b.op_short(script_op_jump, 3, 0, 0); }, nullptr},
      {"jump before the code",
       [](script_builder& b) { base_setup(b); b.op_short(script_op_jump_if_false_keep, 3, 0, -100); }, nullptr},
      {"switch target into an operand",
       [](script_builder& b) {
         base_setup(b);
         // The switch takes 8 to 15 and its offsets count from 16. Offset 0 reaches the push
         // there, but the default of 2 gives 18, inside that push's operand.
         b.raw_words({script_code_header(script_op_switch, 16, 0), 1, 0, 2, script_code_header(script_op_push, 11, 1), 0, 0});
       },
       nullptr},
      {"switch default past the end",
       [](script_builder& b) {
         base_setup(b);
         // Here the yield at 16 is the last instruction, so the default of 2 gives 18, which is
         // the end of the code and no instruction start.
         b.raw_words({script_code_header(script_op_switch, 16, 0), 1, 0, 2, script_code_header(script_op_yield, 0, 0)});
       },
       nullptr},
      {"switch without a table",
       [](script_builder& b) { base_setup(b); b.op(script_op_switch, 0, 0); b.op(script_op_return); }, nullptr},
      // Kind 0 carries no offset: the runner would jump by the operand the
      // instruction before left, 16 bytes back into the block's raw words.
      {"jump without an offset operand",
       [](script_builder& b) {
         base_setup(b);
         // The block's words lie at 12 to 19 and the jump is at 26. Counting from 28, the 0xFFF0
         // left by the push is -16 and leads to 12, the word 0x0624, which the walk over the code
         // steps past as data.
         b.raw_words({script_code_header(script_op_push_block, 33, 0), 2, 0x0624, 0x0BAD, 0, 0,
                      script_code_header(script_op_push_word, 11, 1), 0, 0xFFF0, script_code_header(script_op_jump, 0, 0),
                      script_code_header(script_op_return, 0, 0)});
       },
       nullptr},
      // The link writes an object's address over these words: the jump that
      // would run is not the jump to the next instruction checked here.
      {"jump by an operand the link rewrites",
       [](script_builder& b) {
         base_setup(b);
         // Read as an offset, the zero operand would lead to the return right behind, a valid
         // start, so only the operand's kind can get this image refused.
         b.raw_words({script_code_header(script_op_jump, 26, 0), 0, 0, script_code_header(script_op_return, 0, 0)});
       },
       nullptr},
      {"start_thread of an immediate word",
       [](script_builder& b) {
         base_setup(b);
         // The return behind the operand keeps the code ending on an instruction boundary, which
         // leaves the operand's kind as the fault under test.
         b.raw_words({script_code_header(script_op_start_thread, 11, 0), 0x0BAD, 0, script_code_header(script_op_return, 0, 0)});
       },
       nullptr},
      {"start_thread_on of an object",
       [](script_builder& b) {
         base_setup(b);
         b.raw_words({script_code_header(script_op_start_thread_on, 26, 0), 0, 0, script_code_header(script_op_return, 0, 0)});
       },
       nullptr},
      {"add_callback of an immediate word",
       [](script_builder& b) {
         base_setup(b);
         b.raw_words({script_code_header(script_op_add_callback, 11, 0), 0x0BAD, 0, script_code_header(script_op_return, 0, 0)});
       },
       nullptr},
      {"objects out of order",
       [](script_builder& b) {
         // Without this the builder would put the objects into hash order and the image would be
         // valid.
         b.keep_declared_order();
         // The name with the greater hash is declared first, whichever it is, so the order is
         // wrong without the test knowing the hash values.
         b.object(compute_string_hash("a") > compute_string_hash("b") ? "a" : "b");
         b.object(compute_string_hash("a") > compute_string_hash("b") ? "b" : "a");
         b.op(script_op_yield);
       },
       nullptr},
      {"parent chain loops",
       [](script_builder& b) {
         auto& a = b.object("a");
         a.stored_parent = true;
         // Each index is in range and neither object names itself, so the loop shows only when the
         // chain is followed. Since 0 and 1 point at each other, it makes no difference which of
         // the two objects is sorted first.
         a.parent_index = 1;
         auto& c = b.object("b");
         c.stored_parent = true;
         c.parent_index = 0;
         b.op(script_op_yield);
       },
       nullptr},
      {"global variables without a globals object",
       [](script_builder& b) { b.global("g", 0); b.op(script_op_yield); }, nullptr},
  };
  for (const malformed& c : cases) {
    script_builder b("bad");
    (c.setup ? c.setup : base_setup)(b);
    script_image_map map;
    std::vector<uint8_t> image = b.build(&map);
    // An empty result means that the builder itself gave up; the case would then say nothing about
    // the loader.
    ASSERT_FALSE(image.empty()) << c.what << ": " << b.error();
    if (c.damage) c.damage(image, map);
    damage::tight_buffer buf(image);
    // A new capture for each case means that a report from an earlier image can't satisfy the
    // count below.
    debug_capture log;
    EXPECT_EQ(script_executable_load_image(buf.data(), buf.size()), nullptr) << c.what;
    EXPECT_GT(log.count(), 0u) << c.what;
  }
}

// The counterpart to the refusals: a loader that refused everything would pass those cases, but
// not this one.
TEST(ScriptExecutableReader, TheUndamagedBaseImageLoads) {
  script_builder b("good");
  base_setup(b);
  // Jumps and a switch that land on instructions.
  b.label("back");
  // The label "back" is at 8, right behind the base code. The targets cover a forward jump, both
  // switch cases, the default and a backward jump, so negative offsets have to be accepted as
  // well.
  b.op_jump(script_op_jump_if_false, 3, "ahead");
  b.op_switch(script_op_switch, {"ahead", "last"}, "ahead");
  b.label("ahead");
  b.op_jump(script_op_jump, 3, "back");
  b.label("last");
  b.op(script_op_return);
  fixture_buffer buf(b.build());
  script_executable* exe = script_executable_load_image(buf.data(), buf.size());
  ASSERT_NE(exe, nullptr);
  script_executable_teardown(exe);
}

// Damage may hit bytes that no check depends on, so both outcomes are allowed. A refusal has to
// come with a report, and an accepted image has to keep its record and code inside the buffer.
TEST(ScriptExecutableReader, DamagedImagesLoadOrFailCleanly) {
  std::string error;
  const std::vector<uint8_t> image = script_assemble_image(sample_source, &error);
  ASSERT_FALSE(image.empty()) << error;
  const uint32_t strings_before = mString::live_count();
  damage::for_each(image, 13, [&](const damage::damaged& d) {
    damage::tight_buffer buf(d.bytes);
    debug_capture log;
    script_executable* exe = script_executable_load_image(buf.data(), buf.size());
    if (exe == nullptr) {
      EXPECT_GT(log.count(), 0u) << d.what;
      return;
    }
    EXPECT_TRUE(buf.holds(exe, sizeof(script_executable))) << d.what;
    EXPECT_TRUE(buf.holds(exe->code, exe->code_size)) << d.what;
    // Every accepted image has to be torn down here, or its strings would stay in the count
    // compared after the loop.
    script_executable_teardown(exe);
  });
  // Taken over all damaged images, this also shows that a refused load leaves no string counted.
  EXPECT_EQ(mString::live_count(), strings_before);
}

// Number 3 shows the walk: child has one function, which leaves 2; parent has two, which leaves 0;
// and that is g0() of grand. Number 4 runs past the four functions of the chain and gives null.
TEST(ScriptExecutableReader, FunctionNumbersRunUpTheParentChain) {
  std::string error;
  const std::vector<uint8_t> image = script_assemble_image(R"asm(
object grand
function g0()
  return
object parent parent=grand
function p0()
  return
function p1()
  return
object child parent=parent
function c0()
  return
)asm", &error);
  ASSERT_FALSE(image.empty()) << error;
  fixture_buffer buf(image);
  script_executable* exe = script_executable_load_image(buf.data(), buf.size());
  ASSERT_NE(exe, nullptr);
  // Objects are stored in hash order, not in source order, so the index of child has to be
  // searched for.
  uint32_t child = 0;
  while (exe->objects[child]->name_hash != compute_string_hash("child")) ++child;
  const uint32_t expected[] = {compute_string_hash("c0()"), compute_string_hash("p0()"), compute_string_hash("p1()"),
                               compute_string_hash("g0()")};
  for (uint32_t i = 0; i < 4; ++i) {
    script_function* f = script_function_by_number(*exe, child, i);
    ASSERT_NE(f, nullptr) << i;
    EXPECT_EQ(f->signature_hash, expected[i]) << i;
  }
  EXPECT_EQ(script_function_by_number(*exe, child, 4), nullptr);
  // The executable has three objects, so index 7 names none, and the result is null even for
  // number 0.
  EXPECT_EQ(script_function_by_number(*exe, 7, 0), nullptr);
  // The same walk over bound parent addresses.
  std::vector<uint32_t> stored;
  for (uint32_t i = 0; i < exe->objects.count; ++i) stored.push_back(exe->objects[i]->parent);
  for (uint32_t i = 0; i < exe->objects.count; ++i) {
    const int32_t p = static_cast<int32_t>(stored[i]);
    // The same word changes its meaning from index to address, and -1 for "no parent" becomes 0.
    // From here on only the form that takes an object pointer may be used, since the other would
    // read the addresses as indices.
    exe->objects[i]->parent = p < 0 ? 0 : reinterpret_cast<uintptr_t>(exe->objects[static_cast<uint32_t>(p)]);
  }
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(script_function_by_number(exe->objects[child], i)->signature_hash, expected[i]) << i;
  EXPECT_EQ(script_function_by_number(exe->objects[child], 4), nullptr);
  script_executable_teardown(exe);
}
