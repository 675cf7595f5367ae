#pragma once
// The parsed command line: the top-level values and the chosen subcommand
// with its own values, exactly as typed (no value is checked or converted).

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vp::cli {

// The optional target of `repair`, each naming a path.
struct RepairTarget {
  enum class Kind { Project, Node, Nodes, Settings, All };
  Kind kind = Kind::Project;
  std::string path;

  friend bool operator==(const RepairTarget&, const RepairTarget&) = default;
};

// The required nested subcommand of `project`.
struct ProjectCommand {
  struct Rename {
    std::string path;
    std::string name;
    friend bool operator==(const Rename&, const Rename&) = default;
  };
  std::variant<Rename> value;

  friend bool operator==(const ProjectCommand&, const ProjectCommand&) = default;
};

// The required nested subcommand of `titles`.
struct TitlesCommand {
  struct Rename {
    std::string path;
    std::string id;
    std::string title;
    friend bool operator==(const Rename&, const Rename&) = default;
  };
  std::variant<Rename> value;

  friend bool operator==(const TitlesCommand&, const TitlesCommand&) = default;
};

struct CliCommand {
  struct Repair {
    bool check = false;
    std::optional<RepairTarget> target;
    friend bool operator==(const Repair&, const Repair&) = default;
  };
  struct New {
    std::string name;
    std::string path;
    friend bool operator==(const New&, const New&) = default;
  };
  struct Project {
    ProjectCommand command;
    friend bool operator==(const Project&, const Project&) = default;
  };
  struct Titles {
    TitlesCommand command;
    friend bool operator==(const Titles&, const Titles&) = default;
  };
  struct Sort {
    std::string path;
    std::optional<std::string> order;
    std::optional<std::string> set;
    friend bool operator==(const Sort&, const Sort&) = default;
  };
  struct Import {
    std::string file;
    std::string project;
    bool check = false;
    std::optional<std::string> format;
    friend bool operator==(const Import&, const Import&) = default;
  };
  struct Scan {
    std::string file;
    bool verbose = false;
    bool issues = false;
    std::optional<std::string> format;
    friend bool operator==(const Scan&, const Scan&) = default;
  };
  struct Convert {
    std::string input;
    std::string output;
    std::string from;
    std::string to;
    bool check = false;
    std::optional<std::string> ruby_style;
    friend bool operator==(const Convert&, const Convert&) = default;
  };
  struct Migrate {
    std::string path;
    bool dry_run = false;
    bool no_backup = false;
    friend bool operator==(const Migrate&, const Migrate&) = default;
  };
  struct Fixture {
    std::string out;
    std::string version;
    friend bool operator==(const Fixture&, const Fixture&) = default;
  };

  std::variant<Repair, New, Project, Titles, Sort, Import, Scan, Convert, Migrate, Fixture> value;

  friend bool operator==(const CliCommand&, const CliCommand&) = default;
};

struct Cli {
  bool json = false;
  // The project folder to open in the windowed application.
  std::optional<std::string> path;
  std::optional<CliCommand> command;
  // Words the window shell's development runner appends; never used.
  std::vector<std::string> _remaining_args;

  friend bool operator==(const Cli&, const Cli&) = default;
};

// The ten subcommand names of the top level.
bool cli_command_has_subcommand(std::string_view name);
// "project", "node", "nodes", "settings", "all".
bool is_repair_target_name(std::string_view name);

}  // namespace vp::cli
