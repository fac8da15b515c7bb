/*
 * Runs scripts from assembled text to linked code and checks what is refused on the way and what
 * is written. Each test assembles an image, may patch bytes of it at offsets taken from the
 * assembler's map, and gives it to a script_machine of its own. The malformed table feeds two
 * tests: the reader must refuse the cases it can see, the manager must refuse them all. The other
 * tests load good scripts and compare the code words with the objects the operands name. Variables
 * go in before load_master_vars, and an executable loaded earlier still waits for that call to be
 * linked.
 */
#include "script/vm/script_linker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/scripts/writers/script_assembler.h"
#include "fixtures/scripts/script_machine.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"
#include "script/vm/script_library.h"

namespace {

namespace L = script_image_layout;

// Copies four bytes in the host's byte order, whatever the alignment of the offset; the four bytes
// must lie inside the image, as nothing here checks it.
void patch32(std::vector<uint8_t>& image, uint32_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); }

// A function with a return value can't use ASSERT, so a source that fails to assemble is recorded
// as a failure and comes back as an empty image.
std::vector<uint8_t> assemble(const std::string& source, script_image_map* map = nullptr) {
  std::string error;
  std::vector<uint8_t> image = script_assemble_image(source, &error, map);
  EXPECT_FALSE(image.empty()) << error;
  return image;
}

// One object with a constructor of 5 words (push num: 3 words, return: 1,
// then a yield) and room for one global.
const char* const base = R"asm(
executable bad
object main size=8 global
function init() ctor
  push.1 num 1.0
  yield
  return
globals main
global g offset=4 num=2.0
)asm";

// One way to spoil the base: text that assembles into a bad record or operand, or, where the
// source can't express the fault, a patch of the finished image.
struct malformed {
  const char* what;
  std::string source;                                              // appended to the base
  std::function<void(std::vector<uint8_t>&, const script_image_map&)> patch;  // or null
  bool reader_sees_it;  // false: only the link knows (library classes, variable files)
};

// Many values sit right at a limit. The main object has init and f, so function number 2 is the
// first past its chain. The instance is 8 bytes, so a global moved from offset 4 to 5 would end at
// byte 9. A jump of 1 byte is wrong only by being odd, while one of 2 words into a three-word push
// lands on an operand.
std::vector<malformed> cases() {
  return {
      {"a jump into the middle of an instruction", "function f()\n  jump kind 3 2\n  push.1 num 1.0\n  return\n",
       nullptr, true},
      {"a jump past the end of the code", "function f()\n  jump kind 3 400\n  return\n", nullptr, true},
      {"a jump before the code", "function f()\n  jump kind 3 -400\n  return\n", nullptr, true},
      {"a jump to an odd byte", "function f()\n  jump kind 3 1\n  return\n  return\n", nullptr, false},
      {"a switch target at an odd byte", "function f()\n  switch kind 16 1 1 0\n  return\n  return\n", nullptr,
       false},
      {"an odd prologue skip", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) {
         // The push fills bytes 0 to 5 and the yield starts at byte 6, so 7 is inside the code and
         // wrong by its oddness alone.
         patch32(im, map.objects[0] + L::object_prologue_skip, 7);
       },
       false},
      {"a switch target inside an instruction", "function f()\n  switch kind 16 1 0 3\n  push.1 num 1.0\n  return\n",
       nullptr, true},
      {"a switch default past the end", "function f()\n  switch kind 16 1 0 300\n  return\n", nullptr, true},
      {"a string past the table", "function f()\n  push.1 kind 2 7 0\n  return\n", nullptr, true},
      {"an object past the table", "function f()\n  push.1 kind 26 3 0\n  return\n", nullptr, true},
      {"an object past the table (kind 35)", "function f()\n  push kind 35 1 0\n  return\n", nullptr, true},
      {"a global member of an object past the table", "function f()\n  push.1 kind 7 2 0\n  return\n", nullptr, true},
      {"a function past the object's chain", "function f()\n  call kind 8 0 2\n  return\n", nullptr, true},
      {"a callback function past the chain", "function f()\n  add_callback kind 18 0 9\n  return\n", nullptr, true},
      {"a text pair past the table", "function f()\n  push.1 str \"a\"\n  op 120 kind 30 0 4\n  return\n", nullptr,
       true},
      {"a named constant's name past the table", "function f()\n  push.1 kind 10 0 5\n  return\n", nullptr, true},
      {"a named constant of a class the library lacks",
       "function f()\n  push.1 str \"NULL\"\n  push.1 kind 10 250 0\n  return\n", nullptr, false},
      {"a constructor index past the functions", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) { patch32(im, map.objects[0] + L::object_constructor, 1); },
       true},
      {"a destructor index past the functions", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) { patch32(im, map.objects[0] + L::object_destructor, 4); },
       true},
      {"a parent index past the objects", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) { patch32(im, map.objects[0] + L::object_parent, 3); },
       true},
      {"an object that is its own parent", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) { patch32(im, map.objects[0] + L::object_parent, 0); },
       true},
      {"a code offset inside an instruction", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) {
         // Byte 2 is word 1, the first operand word of the push that opens the constructor: inside
         // the code, but no instruction starts there.
         patch32(im, map.functions[0][0] + L::function_code, 2);
       },
       true},
      {"a code offset past the code", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) {
         // 0x1000 is byte 4096, while the base has only 5 words, 10 bytes, of code.
         patch32(im, map.functions[0][0] + L::function_code, 0x1000);
       },
       true},
      {"a prologue skip into an instruction", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) {
         patch32(im, map.objects[0] + L::object_prologue_skip, 2);
       },
       true},
      {"a prologue skip past the code", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) {
         patch32(im, map.objects[0] + L::object_prologue_skip, 0x100);
       },
       true},
      {"an instance size no code can address", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) {
         // Still positive as a signed 32-bit number, so a check for negative sizes alone would let
         // it pass.
         patch32(im, map.objects[0] + L::object_instance_size, 0x7FFFFFF0);
       },
       true},
      {"a global variable past the globals instance", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) { patch32(im, map.globals[0] + L::global_offset, 5); },
       true},
      {"a globals object past the objects", "",
       [](std::vector<uint8_t>& im, const script_image_map&) { patch32(im, 16 + L::exe_globals_object, 1); }, true},
      {"a global's string kind past the table", "",
       [](std::vector<uint8_t>& im, const script_image_map& map) { patch32(im, map.globals[0] + L::global_kind, 3); },
       true},
      {"an argument tracked past the arguments", "function f(str) args=8 track=6:0\n  return\n", nullptr, true},
      {"a member tracked past the instance", "object other size=4 track=2:0\nfunction f()\n  return\n", nullptr, true},
      {"an instruction running past the end", "function f()\n  raw 0x1C04\n", nullptr, true},
      {"a variable past the game file", "var gv_far 8 game\nfunction f()\n  push.1 var gv_far\n  return\n", nullptr,
       false},
      {"a vector variable running out of the shared file",
       "var sv_v 0 shared\nfunction f()\n  push.3 var sv_v\n  return\n", nullptr, false},
  };
}

// The patch is skipped when assembling failed, since its offsets would index an empty vector;
// callers must test for the empty image themselves.
std::vector<uint8_t> image_of(const malformed& c) {
  script_image_map map;
  std::vector<uint8_t> image = assemble(std::string(base) + c.source, &map);
  if (c.patch && !image.empty()) c.patch(image, map);
  return image;
}

// The two variable cases depend on these sizes. Offset 8 is the first byte past the game file, and
// a push of three values from offset 0 needs 12 of the shared file's 8 bytes. The files are loaded
// last, when all four variables are in them.
void small_files(script_machine& m) {
  m.game_vars.num("gv_a", 1.0f);
  m.game_vars.num("gv_b", 2.0f);  // 8 bytes of game variables
  m.shared_vars.num("sv_a", 3.0f);
  m.shared_vars.num("sv_b", 4.0f);  // 8 bytes of shared variables
  m.load_master_vars();
}

// The control for the table: if the base itself were refused, every refusal below would pass
// without proving anything about its own case.
TEST(ScriptLinker, TheBaseOfTheMalformedCasesLoads) {
  script_machine m;
  small_files(m);
  std::string error;
  ASSERT_NE(m.load_source(base, &error), nullptr) << error;
}

TEST(ScriptLinker, TheReaderRefusesEveryMalformedExecutableItCanSee) {
  for (const malformed& c : cases()) {
    // The cases left out need the library's classes, the variable files or the check for odd byte
    // offsets; the manager's test covers them.
    if (!c.reader_sees_it) continue;
    SCOPED_TRACE(c.what);
    script_machine m;
    debug_capture capture;
    std::vector<uint8_t> image = image_of(c);
    // An ASSERT ends the whole test, so the cases after a source that doesn't assemble aren't
    // tried either.
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(m.add_image("bad", image), nullptr);
    EXPECT_TRUE(capture.contains("'bad'")) << capture.text();
  }
}

// Takes all the cases, those the reader can see included, because the manager must refuse an
// executable even when the reader's checks were passed over.
TEST(ScriptLinker, TheManagerRefusesEveryMalformedExecutableAndRegistersNothing) {
  for (const malformed& c : cases()) {
    SCOPED_TRACE(c.what);
    script_machine m;
    // With both variable files present before the load, the variable operands can be checked at
    // once and the link isn't put off.
    small_files(m);
    std::vector<uint8_t> image = image_of(c);
    ASSERT_FALSE(image.empty());
    script_executable* exe = m.add_unchecked("bad", image);
    ASSERT_NE(exe, nullptr);
    // Starts after the executable was added, so the report it finds must come from the load.
    debug_capture capture;
    EXPECT_FALSE(m.load("bad"));
    EXPECT_TRUE(capture.contains("the script executable 'bad' was refused")) << capture.text();
    EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key("bad")));
    EXPECT_TRUE(g_script_manager->entries.empty());
    EXPECT_TRUE(g_script_manager->start_queue.empty());
    // Nothing of it was touched: not bound, not linked.
    EXPECT_EQ(exe->flags & (script_executable_bound | script_executable_linked), 0u);
  }
}

TEST(ScriptLinker, AVariableOutsideItsFileRefusesTheDeferredLinkAndNothingRuns) {
  script_machine m;
  std::vector<uint8_t> image = assemble(std::string(base) + "var gv_far 8 game\nfunction f()\n  push.1 var gv_far\n  return\n");
  // The reader accepts this image: offset 8 is wrong only against the size of a file that isn't
  // loaded yet.
  ASSERT_NE(m.add_image("bad", image), nullptr);
  // Loaded before the master files: registered, bound and queued.
  ASSERT_TRUE(m.load("bad"));
  script_executable* exe = m.executable("bad");
  ASSERT_NE(exe->flags & script_executable_link_deferred, 0u);
  // Linking overwrites operands in place, so a copy is needed to prove later that the refused link
  // wrote nothing, not even for operands that were good.
  const std::vector<uint16_t> before(exe->code, exe->code + exe->code_words());
  debug_capture capture;
  // Loading the master files is what sets off the deferred link, so the capture has to be in place
  // before it.
  small_files(m);
  EXPECT_TRUE(capture.contains("lies outside its file of 8 bytes")) << capture.text();
  EXPECT_TRUE(capture.contains("refused at its link")) << capture.text();
  EXPECT_NE(exe->flags & script_executable_link_refused, 0u);
  EXPECT_NE(exe->flags & script_executable_link_deferred, 0u);
  EXPECT_EQ(exe->flags & script_executable_linked, 0u);
  EXPECT_EQ(std::vector<uint16_t>(exe->code, exe->code + exe->code_words()), before);
  // Registered (its reference counts) but never found, started or run.
  EXPECT_TRUE(g_script_manager->is_loaded(script_machine::key("bad")));
  // is_loaded and find_executable differ on purpose here: the entry still exists and can be
  // unloaded, but a lookup must not hand out code that was never linked.
  EXPECT_EQ(g_script_manager->find_executable(script_machine::key("bad")), nullptr);
  EXPECT_EQ(m.object("main"), nullptr);
  // Gives the queued start two frames in which it could wrongly happen.
  script_machine::frames(2);
  EXPECT_EQ(exe->flags & script_executable_started, 0u);
  // A later load of the same pack bytes is refused outright.
  m.unload("bad");
  EXPECT_FALSE(m.load("bad"));
  EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key("bad")));
}

// The report shows the hash of the name, since no executable was found that could supply a
// readable one. The text comes to 47 characters, so it fits the buffer of 64.
TEST(ScriptLinker, AMissingExecutableIsReportedAndNotRegistered) {
  script_machine m;
  small_files(m);
  debug_capture capture;
  EXPECT_FALSE(m.load("nowhere"));
  char expected[64];
  std::snprintf(expected, sizeof expected, "the script executable '0x%08x' isn't packed",
                compute_string_hash("nowhere"));
  EXPECT_TRUE(capture.contains(expected)) << capture.text();
  EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key("nowhere")));
  EXPECT_TRUE(g_script_manager->entries.empty());
  // A later load asks the hook again: nothing was kept of the first.
  EXPECT_FALSE(m.load("nowhere"));
  EXPECT_EQ(m.find_calls("nowhere"), 2u);
}

// Offsets of instructions in the code, in bytes, by the labels.
uint16_t code_word(const script_executable* exe, const script_image_map& map, const char* label, uint32_t word) {
  // Labels count bytes and the code is an array of 16-bit words, hence the division by 2. Word 0
  // is the instruction itself and its operands start at word 1.
  return exe->code[map.labels.at(label) / 2 + word];
}

// Joins the two operand words with the high half first. For 1.5, which is 0x3FC00000, word 1 holds
// 0x3FC0 and word 2 holds 0; copying both words as one little-endian integer would swap them.
uint32_t linked(const script_executable* exe, const script_image_map& map, const char* label) {
  return static_cast<uint32_t>(code_word(exe, map, label, 1)) << 16 | code_word(exe, map, label, 2);
}

// Keeps the low 32 bits, which is the whole address only where pointers are 32 bits wide.
uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Each label marks one instruction whose operand the test below reads back. The kid has one
// function of its own, so in its numbering own0 is 0, base0 is 1 and base1 is 2. The pair's two
// zeros both name the first string, "hello". Both files have a variable ahead of gv_a and sv_a,
// which puts these at offset 4.
const char* const every_kind = R"asm(
executable kinds
native missing 60 1
var gv_a 4 game
var sv_a 4 shared
object base size=4
function base0()
  return
function base1()
  return
object kid parent=base size=4
function own0()
number:
  push.1 num 1.5
text:
  push.1 str "hello"
own_function:
  call func kid own0()
parent_first:
  call func kid base0()
parent_function:
  call func kid base1()
game_var:
  push.1 var gv_a
shared_var:
  push.1 var sv_a
shared_var_2:
  push.1 kind 12 4 2
shared_var_0:
  push.1 kind 12 4 0
game_var_1:
  push.1 kind 12 0 1
object:
  push.1 object base
pair:
  op 120 kind 30 0 0
native:
  call_native native missing
table:
  switch @end @end @end default @end
block:
  push_block.2 block 7 8
end:
  return
)asm";

TEST(ScriptLinker, EachOperandKindIsReplacedByWhatItNamesHighHalfFirst) {
  script_machine m;
  // The variables named x only take up offset 0, so that an operand whose offset was ignored would
  // link to the wrong address.
  m.game_vars.num("gv_x", 0.0f);
  m.game_vars.num("gv_a", 1.0f);
  m.shared_vars.num("sv_x", 0.0f);
  m.shared_vars.num("sv_a", 1.0f);
  // Must be installed before the load, as linking calls it. The halves 1 and 2 differ, so swapped
  // words would show, and 0xBAD would show that wrong texts were passed.
  set_script_resolve_pair_hook([](const char* a, const char* b) -> uint32_t {
    return std::strcmp(a, "hello") == 0 && std::strcmp(b, "hello") == 0 ? 0x00010002u : 0xBADu;
  });
  m.load_master_vars();
  script_image_map map;
  std::vector<uint8_t> image = assemble(every_kind, &map);
  script_executable* exe = m.add_image("kinds", image);
  ASSERT_NE(exe, nullptr);
  // Copied before the load, since the link works in place; the six words are the instruction and
  // its five operand words.
  const std::vector<uint16_t> table_before(exe->code + map.labels.at("table") / 2,
                                           exe->code + map.labels.at("table") / 2 + 6);
  const std::vector<uint16_t> block_before(exe->code + map.labels.at("block") / 2,
                                           exe->code + map.labels.at("block") / 2 + 6);
  debug_capture capture;
  ASSERT_TRUE(m.load("kinds"));
  // The hook is shared by the whole process, so it is taken out again before other tests link
  // anything.
  set_script_resolve_pair_hook(nullptr);

  // Finds the two objects by name hash, so the test doesn't depend on their order in the
  // executable.
  script_object* base = exe->objects[0]->name_hash == compute_string_hash("base") ? exe->objects[0] : exe->objects[1];
  script_object* kid = base == exe->objects[0] ? exe->objects[1] : exe->objects[0];
  EXPECT_EQ(linked(exe, map, "number"), 0x3FC00000u);  // kept
  EXPECT_EQ(linked(exe, map, "text"), address_of(exe->strings[0]->c_str()));
  EXPECT_STREQ(reinterpret_cast<const char*>(linked(exe, map, "text")), "hello");
  EXPECT_EQ(linked(exe, map, "own_function"), address_of(kid->functions[0]));
  // Number 1, the kid's own count: the parent's first; number 2 its second.
  uint16_t stored;
  // Reads the untouched image, not the linked code: 4 bytes past the label is word 2, which held
  // the function number before linking replaced it.
  std::memcpy(&stored, &image[map.code + map.labels.at("parent_first") + 4], 2);
  EXPECT_EQ(stored, 1u);
  EXPECT_EQ(linked(exe, map, "parent_first"), address_of(base->functions[0]));
  EXPECT_EQ(linked(exe, map, "parent_function"), address_of(base->functions[1]));
  EXPECT_EQ(linked(exe, map, "game_var"), address_of(g_script_manager->find_game_var("gv_a")));
  EXPECT_EQ(linked(exe, map, "shared_var"), address_of(g_script_manager->find_shared_var("sv_a")));
  // Only word 1 == 1 names the game variables.
  EXPECT_EQ(linked(exe, map, "shared_var_2"), address_of(g_script_manager->shared_var_at(4)));
  EXPECT_EQ(linked(exe, map, "shared_var_0"), address_of(g_script_manager->shared_var_at(4)));
  EXPECT_EQ(linked(exe, map, "game_var_1"), address_of(g_script_manager->game_var_at(0)));
  EXPECT_EQ(linked(exe, map, "object"), address_of(base));
  // The pair hook's value 0x00010002 lies as the words 1 and 2.
  EXPECT_EQ(code_word(exe, map, "pair", 1), 1u);
  EXPECT_EQ(code_word(exe, map, "pair", 2), 2u);
  // A native the library does not have: reported, and linked to the stand-in.
  EXPECT_TRUE(capture.contains("your scripts are out-of-sync with this executable, try:\n  - make sure your "
                               "executable is up-to-date\n  - force re-compile scripts, pack, build executable"))
      << capture.text();
  EXPECT_EQ(linked(exe, map, "native"), address_of(script_missing_native()));
  // A switch of 3 targets: 5 operand words, all kept; a block of 2 values: 5.
  EXPECT_EQ(std::vector<uint16_t>(exe->code + map.labels.at("table") / 2,
                                  exe->code + map.labels.at("table") / 2 + 6),
            table_before);
  EXPECT_EQ(map.labels.at("block") - map.labels.at("table"), 12u);
  EXPECT_EQ(std::vector<uint16_t>(exe->code + map.labels.at("block") / 2,
                                  exe->code + map.labels.at("block") / 2 + 6),
            block_before);
  EXPECT_EQ(map.labels.at("end") - map.labels.at("block"), 12u);
  EXPECT_NE(exe->flags & script_executable_linked, 0u);
}

// Follows the records rather than the operands: after a load, parents, owners and code addresses
// must be real pointers to the executable's own objects and code.
TEST(ScriptLinker, BindingResolvesParentsOwnersCodeAddressesAndTheGlobalsObject) {
  script_machine m;
  m.load_master_vars();
  script_image_map map;
  std::vector<uint8_t> image = assemble(R"asm(
executable bind
object base size=4
function b()
  return
object kid parent=base size=8
function k() args=8
kid_k:
  yield
  return
globals kid
global g offset=0 word=7 fn=gf()
  return
)asm",
                                        &map);
  script_executable* exe = m.add_image("bind", image);
  ASSERT_NE(exe, nullptr);
  ASSERT_TRUE(m.load("bind"));
  script_object* base = m.object("base");
  script_object* kid = m.object("kid");
  ASSERT_NE(base, nullptr);
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->parent_object(), base);
  EXPECT_EQ(base->parent_object(), nullptr);
  EXPECT_EQ(kid->executable, exe);
  EXPECT_EQ(exe->globals_object_address(), kid);
  EXPECT_EQ(kid->functions[0]->owner, kid);
  // The yield is the first instruction of k, so its label and the function's code address must be
  // the same word.
  EXPECT_EQ(kid->functions[0]->code_address(), exe->code + map.labels.at("kid_k") / 2);
  ASSERT_NE(exe->globals[0]->function, nullptr);
  // A function given inline to a global belongs to the globals object, here the kid, although it
  // is declared outside any object.
  EXPECT_EQ(exe->globals[0]->function->owner, kid);
  // Having a globals object doesn't make it the manager's main one.
  EXPECT_EQ(g_script_manager->main_globals_object(), nullptr);
}

TEST(ScriptLinker, AnOddCodeOffsetNamesTheInstructionBelowIt) {
  script_machine m;
  m.load_master_vars();
  script_image_map map;
  std::vector<uint8_t> image = assemble("executable odd\nobject main\nfunction a()\n  return\nfunction b()\n  return\n", &map);
  // Function a is one word, so b starts at byte 2. Offset 3 halves to word 1, the same
  // instruction, and both reader and link accept it, unlike an odd jump target.
  patch32(image, map.functions[0][1] + L::function_code, 0x3);
  script_executable* exe = m.add_image("odd", image);
  ASSERT_NE(exe, nullptr);
  ASSERT_TRUE(m.load("odd"));
  EXPECT_EQ(exe->objects[0]->functions[1]->code_address(), exe->code + 1);
}

// A minimal library class for the constant operands. An unknown name gives 0, which a script can't
// tell from a constant whose value is 0.
class constants_class : public script_library_class {
 public:
  constants_class() : script_library_class(4, "constants") {}
  uint32_t resolve_constant(const mString& name) override { return std::strcmp(name.c_str(), "TEN") == 0 ? 10 : 0; }
};

TEST(ScriptLinker, ANamedConstantIsWhatItsClassResolvesForTheName) {
  // The class joins the process-wide list; the test owns the list only when
  // it was empty, and empties it again.
  if (script_library_class_count() != 0) GTEST_SKIP() << "another library is registered";
  // The constructor is expected to enter the object in the list, which then owns it; that is why
  // the passing path has no delete.
  auto* constants = new constants_class;
  // A count other than 1 means the list didn't take the object, so it still belongs to the test
  // and is deleted here.
  if (script_library_class_count() != 1) {
    delete constants;
    GTEST_SKIP() << "the native library is not built yet";
  }
  {
    // The inner scope ends the machine, with the executable linked against this class, before the
    // library is destroyed.
    script_machine m;
    m.load_master_vars();
    script_image_map map;
    std::vector<uint8_t> image = assemble(R"asm(
executable consts
object main
function f()
ten:
  push.1 const 0 "TEN"
unknown:
  push.1 const 0 "ELEVEN"
  return
)asm",
                                          &map);
    script_executable* exe = m.add_image("consts", image);
    ASSERT_NE(exe, nullptr);
    ASSERT_TRUE(m.load("consts"));
    EXPECT_EQ(linked(exe, map, "ten"), 10u);
    EXPECT_EQ(linked(exe, map, "unknown"), 0u);
  }
  destroy_script_library();
}

}  // namespace
