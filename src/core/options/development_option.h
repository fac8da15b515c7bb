#pragma once
// Development options: named, typed settings that game modules declare as
// static objects. Each links itself at the head of one process-wide list when
// it is constructed (so the list runs from the newest option to the oldest)
// and stays there for the whole run. Ini files, the command line and scripts
// set them by section and key or by key alone, without regard to case.

#include <cstddef>
#include <cstdint>

#include "core/strings/mstring.h"

// Kinds of value an option holds, as descriptors report them.
enum development_option_kind : uint32_t {
  option_kind_flag = 1,
  option_kind_int = 2,
  option_kind_float = 3,
  option_kind_text = 4,
};

// What scripts and the setters are handed: the option's key, the address of
// its value and its kind. Made on the first request, never freed.
struct option_descriptor {
  const char* key;
  void* value;
  uint32_t kind;  // development_option_kind
  uint32_t reserved;  // 0
};
static_assert(sizeof(option_descriptor) == 16, "a descriptor is four words");

class development_option_base {
 public:
  // Keeps the four texts (not copies: they must outlive the option) and links
  // the option at the head of the list.
  development_option_base(const char* section, const char* subsection, const char* key, const char* description);
  virtual ~development_option_base();
  development_option_base(const development_option_base&) = delete;
  development_option_base& operator=(const development_option_base&) = delete;

  virtual option_descriptor* get_descriptor() = 0;
  // Sets the value from text; text that does not read as the kind leaves a
  // flag unchanged (numbers read as the C library reads them).
  virtual void parse(const char* text) = 0;
  // When the value differs from the default, makes running_section this
  // option's section (unless it already names it). DATA_CHANGELIST and
  // HOST_USERNAME are never written.
  virtual void write_if_changed(mString& running_section) = 0;

  development_option_base* next;  // the next (older) option of the list
  const char* section;
  const char* subsection;  // "" in every option of this program
  const char* key;
  const char* description;  // may be ""

 protected:
  // Shared by the variants: whether the option takes part in writing, and the
  // section change itself.
  void note_changed_section(mString& running_section) const;
};

// Typed options: bool, int32_t, float and mString.
template <class T>
class development_option;

template <>
class development_option<bool> : public development_option_base {
 public:
  development_option(const char* section, const char* subsection, const char* key, const char* description,
                     bool initial);
  option_descriptor* get_descriptor() override;
  void parse(const char* text) override;  // 0/false/off, 1/true/on; anything else: unchanged
  void write_if_changed(mString& running_section) override;

  bool value;
  bool default_value;
  option_descriptor* descriptor;
};

template <>
class development_option<int32_t> : public development_option_base {
 public:
  development_option(const char* section, const char* subsection, const char* key, const char* description,
                     int32_t initial);
  option_descriptor* get_descriptor() override;
  void parse(const char* text) override;  // the leading decimal number, 0 when none
  void write_if_changed(mString& running_section) override;

  int32_t value;
  int32_t default_value;
  option_descriptor* descriptor;
};

template <>
class development_option<float> : public development_option_base {
 public:
  development_option(const char* section, const char* subsection, const char* key, const char* description,
                     float initial);
  option_descriptor* get_descriptor() override;
  void parse(const char* text) override;
  void write_if_changed(mString& running_section) override;

  float value;
  float default_value;
  option_descriptor* descriptor;
};

template <>
class development_option<mString> : public development_option_base {
 public:
  // The default text is copied into both the value and the default.
  development_option(const char* section, const char* subsection, const char* key, const char* description,
                     const char* initial);
  option_descriptor* get_descriptor() override;
  void parse(const char* text) override;  // a copy of the text
  void write_if_changed(mString& running_section) override;

  mString value;
  mString default_value;
  option_descriptor* descriptor;
};

// The newest option, or null before any option exists.
development_option_base* development_option_list();

// The first option, in list order, whose section and key both match without
// regard to case; null when there is none.
development_option_base* find_development_option(const char* section, const char* key);
// The descriptor of the first option, in list order, whose key matches
// without regard to case, whatever its section; null when there is none.
option_descriptor* find_option_descriptor(const char* key);

// Setters by key for the command line and for scripts. A key that names no
// option does nothing; an option of another kind is reported and left as it
// is. The number setter takes an integer, or a float's bits, for int and
// float options alike.
void set_option_flag(const char* key, bool value);
void set_option_number(const char* key, uint32_t value);
void set_option_text(const char* key, const char* text);

// The value of the flag option with this key; false when there is none (or
// the option is not a flag).
bool get_option_flag(const char* key);

// Readers and writers through a descriptor, for scripts, which pick the int
// or the float accessor by the descriptor's kind. The int accessors act only
// on int options, the float ones only on float options; for any other kind
// (or a null descriptor) the readers give 0 and the writers do nothing.
int32_t option_descriptor_get_int(const option_descriptor* descriptor);
void option_descriptor_set_int(const option_descriptor* descriptor, int32_t value);
float option_descriptor_get_float(const option_descriptor* descriptor);
void option_descriptor_set_float(const option_descriptor* descriptor, float value);
