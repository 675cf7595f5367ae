// Writes the interface's declarations of the command boundary, or checks that
// the checked-in file is current:
//   vp_export_command_types --out ui/src/shell/commandTypes.ts
//   vp_export_command_types --check ui/src/shell/commandTypes.ts

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/files.hpp"
#include "commands/types/typescript.hpp"

int main(int argc, char** argv) {
  if (argc != 3 ||
      (std::string_view(argv[1]) != "--out" && std::string_view(argv[1]) != "--check")) {
    fmt::print(stderr, "usage: {} --out|--check FILE\n",
               argc > 0 ? argv[0] : "vp_export_command_types");
    return 2;
  }
  const std::filesystem::path file = argv[2];
  const std::string text = vp::commands::types::command_types_file();
  if (std::string_view(argv[1]) == "--check") {
    auto current = vp::read_file(file);
    if (!current || *current != text) {
      fmt::print(stderr,
                 "{} is not current; rebuild the target vp_command_types and commit the file\n",
                 file.string());
      return 1;
    }
    return 0;
  }
  auto current = vp::read_file(file);
  if (current && *current == text) return 0;  // keep the time stamp: no page rebuild
  if (auto ok = vp::write_file_atomic(file, text); !ok) {
    fmt::print(stderr, "{}\n", ok.error());
    return 1;
  }
  return 0;
}
