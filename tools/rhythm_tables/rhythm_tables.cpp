// Writes the two built-in model tables of the writing-rhythm extension into a
// folder (src/rhythm/data), from which the build embeds them:
//   vp_rhythm_tables <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "rhythm/archetype_tables.hpp"

namespace {

bool write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vp_rhythm_tables <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  if (!write(folder / "archetypes.json", vp::rhythm::generate_archetypes_text()) ||
      !write(folder / "l2_willpower_archetypes.json", vp::rhythm::generate_willpower_text())) {
    std::fprintf(stderr, "could not write the tables into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
