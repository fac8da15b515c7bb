// The replay driver: a main for a fuzz target outside libFuzzer. Each file
// named on the command line, and each regular file directly inside a folder
// named there (in name order), is read and handed to LLVMFuzzerTestOneInput
// once, after LLVMFuzzerInitialize if the target has one. The gcc sanitizer
// build links every target with it, so the committed seeds and the saved
// fault inputs run on each change without the coverage-guided build.
//
// fuzz_<target> [--skip-missing] <file or folder>...
// Each input is named on stderr before it runs, and again if it brings the
// process down, so a failing run always says which file did it. Exit 0 when
// every input ran; 2 for a path that cannot be read (a missing folder is
// passed over with --skip-missing: a target without saved inputs yet) and
// when there is no input at all.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The input that is running, for the fatal-signal note: a fixed buffer, as
// the handler may only write what is already there.
char running[4096];
size_t running_length = 0;

void note_fatal_signal(int sig) {
  static const char head[] = "replay: the target failed on ";
  static const char tail[] = "\n";
  ssize_t ignored = write(2, head, sizeof head - 1);
  ignored = write(2, running, running_length);
  ignored = write(2, tail, sizeof tail - 1);
  (void)ignored;
  signal(sig, SIG_DFL);
  raise(sig);
}

void set_running(const std::string& path) {
  running_length = std::min(path.size(), sizeof running);
  std::memcpy(running, path.data(), running_length);
}

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [--skip-missing] <file or folder>...\n", argv[0]);
    return 2;
  }
  bool skip_missing = false;
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--skip-missing") == 0) {
      skip_missing = true;
      continue;
    }
    const std::filesystem::path path = argv[i];
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(path, error)) {
      inputs.push_back(path);
    } else if (!(skip_missing && !std::filesystem::exists(path, error))) {
      std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", argv[i]);
      return 2;
    }
  }

  if (inputs.empty()) {
    // A target that replays nothing tests nothing: it needs seeds.
    std::fprintf(stderr, "replay: no inputs in the folders named\n");
    return 2;
  }
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, note_fatal_signal);
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<uint8_t> bytes;
  for (const std::filesystem::path& path : inputs) {
    if (!read_file(path, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
      return 2;
    }
    set_running(path.string());
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    std::fflush(stderr);
    // An allocation of the input's exact size, as libFuzzer hands it over,
    // so a read past its end is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (copy == nullptr) return 2;
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(copy, bytes.size());
    std::free(copy);
  }
  std::fprintf(stderr, "replay: %zu inputs ran\n", inputs.size());
  return 0;
}
