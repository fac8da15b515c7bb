// ruvade_layering_check <source root> <manifest>: prints each finding as
// "path:line: message" and fails if there is any.
#include <cstdio>
#include <fstream>

#include "layering/layering_check.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <source root> <manifest>\n", argv[0]);
    return 2;
  }
  std::ifstream manifest(argv[2]);
  if (!manifest) {
    std::fprintf(stderr, "layering: cannot read the manifest %s\n", argv[2]);
    return 2;
  }
  layering::check_result result = layering::check_tree(argv[1], manifest);
  for (const layering::finding& f : result.findings) {
    std::fprintf(stderr, "%s: %s\n", f.where.c_str(), f.message.c_str());
  }
  std::printf("layering: %zu files, %zu includes in the tree, %zu READMEs, %zu findings\n", result.files,
              result.includes, result.readmes, result.findings.size());
  // A check that read nothing would pass whatever the tree holds.
  if (result.files == 0) return 1;
  return result.findings.empty() ? 0 : 1;
}
