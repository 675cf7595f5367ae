/*
 * Defines the command line, parses the arguments against it and turns the matches into a Cli
 * value. parse_cli_args builds a definition with only the argument sets the words call for, marks
 * trailing words, runs the parser and then answers help requests before read_cli reads the
 * matches. No option is bound to a variable: values stay in the parser and are looked up by name,
 * so the names in the define functions and in the readers must agree. Help and usage failures both
 * come back as CliParseError, told apart by their kind.
 */
#include "cli/cli_definition.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <sstream>

#include "base/utf8.hpp"
#include "cli/process_args.hpp"

namespace vp::cli {
namespace {

// One row per repair target. The same table defines the subcommands, maps a chosen name back to
// its kind and answers is_repair_target_name, so a new row reaches all three.
struct TargetName {
  std::string_view name;
  RepairTarget::Kind kind;
  const char* about;
};
constexpr std::array<TargetName, 5> kRepairTargets = {{
    {"project", RepairTarget::Kind::Project, "Repair/Check project metadata (project.json)"},
    {"node", RepairTarget::Kind::Node, "Repair/Check a single node file"},
    {"nodes", RepairTarget::Kind::Nodes, "Repair/Check all node files in nodes/ directory"},
    {"settings", RepairTarget::Kind::Settings,
     "Repair/Check settings files (titles.json, sort.json, etc.)"},
    {"all", RepairTarget::Kind::All,
     "Repair/Check everything in the project (metadata, settings, nodes)"},
}};

// Not a row of kSubcommands, so code that asks whether a word is a subcommand has to test for it
// separately.
constexpr const char* kHelpCommand = "help";
constexpr const char* kJsonFlag = "--json";
// Used both to define the positional and to look it up; a lookup under another spelling would find
// no option and read as "not given".
constexpr const char* kPathArg = "PATH";
constexpr const char* kRemainingArgs = "REMAINING_ARGS";

// The parser's own layout, except that hidden positionals stay out of the
// usage line as they stay out of the listing.
class CliFormatter : public CLI::Formatter {
 public:
  // Writes one line such as "Usage: tool sort [OPTIONS]", ending in a line feed. The name is
  // passed in because an app knows only its own word, not the chain of commands above it.
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::ostringstream out;
    out << get_label("Usage") << ":" << (name.empty() ? "" : " ") << name;
    if (!app->get_options([](const CLI::Option* opt) { return opt->nonpositional(); }).empty()) {
      out << " [" << get_label("OPTIONS") << "]";
    }
    for (const CLI::Option* opt : app->get_options([](const CLI::Option* opt) {
           // An empty group is how an option is hidden; REMAINING_ARGS has one and is left out
           // here.
           return opt->get_positional() && !opt->get_group().empty();
         })) {
      out << " " << make_option_usage(opt);
    }
    // The filter looks through the defined subcommands, chosen or not, so the usage line is the
    // same before and after a parse.
    const auto subs = app->get_subcommands(
        [](const CLI::App* sub) { return !sub->get_disabled() && !sub->get_name().empty(); });
    if (!subs.empty()) out << " [" << get_label("SUBCOMMAND") << "]";
    out << "\n";
    return out.str();
  }
};

// Each level gets its own flag, and read_cli accepts it from any chosen level, so it may stand
// before or after the subcommand's name.
void add_json(CLI::App& app) { app.add_flag(kJsonFlag); }

CLI::Option* add_switch(CLI::App& app, const char* names, const char* help) {
  return app.add_flag(names)->description(help);
}

// `value` is only the placeholder the help shows after the option. The text itself is kept by the
// parser until optional_text fetches it.
CLI::Option* add_text(CLI::App& app, const char* names, const char* help, const char* value) {
  return app.add_option(names)->description(help)->type_name(value);
}

// Every level with subcommands answers `help [SUBCOMMAND...]` as well.
void add_help_command(CLI::App& app) {
  CLI::App* help =
      app.add_subcommand(kHelpCommand, "Print this message or the help of the given subcommand(s)");
  add_json(*help);
  // Takes any number of words, none included; answer_help_command follows them down the tree of
  // subcommands.
  help->add_option("SUBCOMMAND")->expected(0, -1)->allow_extra_args();
}

void define_repair(CLI::App* repair) {
  // At most one target, and none is accepted too: read_repair_target then gives an empty target
  // instead of an error.
  repair->require_subcommand(0, 1);
  add_json(*repair);
  // Belongs to `repair` itself and not to its targets, which is why read_cli_command looks for it
  // on the `repair` level.
  repair->add_flag("-c,--check");
  for (const TargetName& target : kRepairTargets) {
    CLI::App* sub = repair->add_subcommand(std::string(target.name), target.about);
    add_json(*sub);
    sub->add_option(kPathArg)->required();
  }
  add_help_command(*repair);
}

void define_project(CLI::App* project) {
  // Zero is allowed so that a bare `project` gets through the parser and parse_cli_args can answer
  // it with the help text. `titles` works the same way.
  project->require_subcommand(0, 1);
  add_json(*project);
  CLI::App* rename = project->add_subcommand("rename");
  add_json(*rename);
  add_text(*rename, "-p,--path", "Path to the project directory", "PATH")->required();
  add_text(*rename, "-n,--name", "New name for the project", "NAME")->required();
  add_help_command(*project);
}

void define_titles(CLI::App* titles) {
  titles->require_subcommand(0, 1);
  add_json(*titles);
  CLI::App* rename = titles->add_subcommand("rename");
  add_json(*rename);
  add_text(*rename, "-p,--path", "Path to the project directory", "PATH")->required();
  add_text(*rename, "-i,--id", "ID of the node to rename", "ID")->required();
  add_text(*rename, "-t,--title", "New title for the node", "TITLE")->required();
  add_help_command(*titles);
}

// The chain of chosen subcommands below `app`, outermost first.
std::vector<const CLI::App*> chosen_chain(const CLI::App& app) {
  // Without a filter, get_subcommands lists only those the parse has chosen. Each level allows at
  // most one, so the first is the whole choice. The chain starts with `app` and is therefore never
  // empty, which lets callers use back() freely.
  std::vector<const CLI::App*> chain{&app};
  while (!chain.back()->get_subcommands().empty()) {
    chain.push_back(chain.back()->get_subcommands().front());
  }
  return chain;
}

// Gives the words as typed, for example "tool repair node", where the first is the name
// parse_cli_args set on the top level.
std::string chain_name(const std::vector<const CLI::App*>& chain) {
  std::string name;
  for (const CLI::App* app : chain) {
    if (!name.empty()) name += ' ';
    name += app->get_name();
  }
  return name;
}

// Lays out the error line, a blank line, the usage of `context`, another blank line and the hint
// about --help. make_usage already ends its line, so the one line feed before the hint makes the
// blank line.
CliParseError usage_error(const CLI::App& context, const std::string& name, std::string_view what) {
  std::string text = "error: ";
  text += what;
  text += "\n\n";
  text += CliFormatter().make_usage(&context, name);
  text += "\nRun with --help for more information.\n";
  return {CliParseError::Kind::Usage, std::move(text)};
}

// Shows the usage of the deepest subcommand the parse reached: a wrong option after `repair node`
// gets the usage of `repair node`, not that of the top level.
CliParseError chain_error(const CLI::App& top, std::string_view what) {
  const auto chain = chosen_chain(top);
  return usage_error(*chain.back(), chain_name(chain), what);
}

// The parser lists unexpected words last first; users typed them first first.
std::string unexpected_words_text(const CLI::App& top) {
  std::vector<std::string> words;
  for (const CLI::App* level : chosen_chain(top)) {
    // false leaves out the words of nested subcommands, so each level answers for itself, and the
    // outermost level with leftover words is the one reported.
    if (level->remaining_size(false) > 0) {
      words = level->remaining(false);
      break;
    }
  }
  std::string text = words.size() > 1 ? "The following arguments were not expected:"
                                      : "The following argument was not expected:";
  for (const std::string& word : words) text += " " + word;
  return text;
}

std::string help_text(const CLI::App& app, const std::string& name) {
  return app.get_formatter()->make_help(&app, name, CLI::AppFormatMode::Normal);
}

// A name the level does not define counts as not given, with no exception.
bool flag_given(const CLI::App& app, const char* name) {
  const CLI::Option* opt = app.get_option_no_throw(name);
  return opt != nullptr && opt->count() > 0;
}

std::optional<std::string> optional_text(const CLI::App& app, const char* name) {
  const CLI::Option* opt = app.get_option_no_throw(name);
  // A default does not count as given: an option left out has count 0 and yields nothing here,
  // even if it has a default text. required_text looks at the default itself.
  if (opt == nullptr || opt->count() == 0) return std::nullopt;
  return opt->as<std::string>();
}

// Holds the bare message without a usage block; parse_cli_args adds that when read_cli fails.
std::unexpected<CliParseError> not_provided(std::string_view id) {
  return std::unexpected(
      CliParseError{CliParseError::Kind::Usage,
                    "the following required argument was not provided: " + std::string(id)});
}

std::unexpected<CliParseError> no_subcommand() {
  return std::unexpected(CliParseError{CliParseError::Kind::Usage,
                                       "a subcommand is required but one was not provided"});
}

// A value the definition makes certain; its absence means the matches do not
// come from this definition.
ParseResult<std::string> required_text(const CLI::App& app, const char* name, std::string_view id) {
  // A typed value wins over the default. For `fixture` without --version the count is 0, so the
  // first lookup finds nothing and the default text "0.1.0" is returned; --out has no default and
  // would end in not_provided.
  if (auto value = optional_text(app, name)) return *value;
  const CLI::Option* opt = app.get_option_no_throw(name);
  if (opt != nullptr && !opt->get_default_str().empty()) return opt->get_default_str();
  return not_provided(id);
}

// The subcommand the parse chose directly below `app`, or null when there is none.
const CLI::App* chosen_sub(const CLI::App& app) {
  const auto subs = app.get_subcommands();
  return subs.empty() ? nullptr : subs.front();
}

ParseResult<std::optional<RepairTarget>> read_repair_target(const CLI::App& repair) {
  const CLI::App* sub = chosen_sub(repair);
  if (sub == nullptr) return std::optional<RepairTarget>{};
  const auto found = std::find_if(kRepairTargets.begin(), kRepairTargets.end(),
                                  [&](const TargetName& t) { return t.name == sub->get_name(); });
  // `help` is also a subcommand of `repair` but no target, so matches that chose it give an empty
  // target here.
  if (found == kRepairTargets.end()) return std::optional<RepairTarget>{};
  auto path = required_text(*sub, kPathArg, "path");
  if (!path) return std::unexpected(path.error());
  return std::optional<RepairTarget>{RepairTarget{found->kind, *path}};
}

ParseResult<ProjectCommand> read_project_command(const CLI::App& project) {
  const CLI::App* sub = chosen_sub(project);
  // Any choice but `rename` is refused, including `help`, which parse_cli_args answers before the
  // matches are read.
  if (sub == nullptr || sub->get_name() != "rename") return no_subcommand();
  auto path = required_text(*sub, "--path", "path");
  if (!path) return std::unexpected(path.error());
  auto name = required_text(*sub, "--name", "name");
  if (!name) return std::unexpected(name.error());
  return ProjectCommand{ProjectCommand::Rename{*path, *name}};
}

ParseResult<TitlesCommand> read_titles_command(const CLI::App& titles) {
  const CLI::App* sub = chosen_sub(titles);
  if (sub == nullptr || sub->get_name() != "rename") return no_subcommand();
  auto path = required_text(*sub, "--path", "path");
  if (!path) return std::unexpected(path.error());
  auto id = required_text(*sub, "--id", "id");
  if (!id) return std::unexpected(id.error());
  auto title = required_text(*sub, "--title", "title");
  if (!title) return std::unexpected(title.error());
  return TitlesCommand{TitlesCommand::Rename{*path, *id, *title}};
}

// The top level takes one PATH and then swallows everything: once a word
// after PATH is neither a subcommand nor an option of the top level, that
// word and all that follow are REMAINING_ARGS, unparsed. The parser is told
// so with a "--" in front of them.
void mark_trailing_words(std::vector<std::string>& words) {
  // For the words "book extra --x" the first becomes PATH and the result is "book -- extra --x".
  // "book sort --order a" stays as it is, because `sort` is a subcommand and the words after it
  // are its own.
  bool path_seen = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A "--" the user typed already ends the options; a second one would be taken as a word.
    if (word == "--") return;
    // These belong to the top level wherever they stand before the trailing words, so they neither
    // become PATH nor start the rest.
    if (word == kJsonFlag || word == "-h" || word == "--help") continue;
    if (cli_command_has_subcommand(word) || word == kHelpCommand) return;
    // A lone "-" is no option and can serve as PATH.
    const bool option_like = word.size() > 1 && word[0] == '-';
    if (!path_seen) {
      if (option_like) return;  // an unknown option before PATH is the parser's error
      path_seen = true;
      continue;
    }
    // The insertion may move the strings and leave `word` dangling, so the function returns at
    // once.
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(i), "--");
    return;
  }
}

std::string program_file_name(std::string_view path) {
  // Cuts at either kind of slash: "/opt/bin/tool" gives "tool". A path that ends in a slash gives
  // an empty name, which the callers ignore in favour of the default name.
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// `help WORDS...` below `parent`: the help of the subcommand the words name.
ParseResult<Cli> answer_help_command(const std::vector<const CLI::App*>& chain) {
  const CLI::App& help = *chain.back();
  // The last entry is `help` itself; without it the chain ends at the level where the search
  // starts. The caller makes sure that there is such a level.
  std::vector<const CLI::App*> target(chain.begin(), chain.end() - 1);
  const CLI::Option* words = help.get_option_no_throw("SUBCOMMAND");
  const std::vector<std::string> names = words != nullptr && words->count() > 0
                                             ? words->as<std::vector<std::string>>()
                                             : std::vector<std::string>{};
  for (const std::string& name : names) {
    // With a filter, get_subcommands searches all defined subcommands and not just the chosen
    // ones. `help repair node` goes from the top level to `repair` and then to `node`, whose
    // definition exists because the word "repair" was on the command line.
    const auto subs = target.back()->get_subcommands(
        [&](const CLI::App* sub) { return sub->get_name() == name; });
    if (subs.empty()) {
      // The usage shown is that of the last level found, so the user sees where the words stopped
      // matching.
      return std::unexpected(usage_error(*target.back(), chain_name(target),
                                         "unrecognized subcommand '" + name + "'"));
    }
    target.push_back(subs.front());
  }
  return std::unexpected(
      CliParseError{CliParseError::Kind::Help, help_text(*target.back(), chain_name(target))});
}

void define_new(CLI::App* create) {
  add_json(*create);
  add_text(*create, "-n,--name", "Name of the project", "NAME")->required();
  add_text(*create, "-p,--path", "Path to create the project in", "PATH")->required();
}

void define_sort(CLI::App* sort) {
  add_json(*sort);
  add_text(*sort, "-p,--path", "Path to the project", "PATH")->required();
  // The list stays one string here, commas included. Nothing at this stage keeps --order and --set
  // from being given together; both are passed on.
  add_text(*sort, "--order", "List of Node IDs in order (comma separated)", "ORDER");
  add_text(*sort, "--set", "Set rank for specific ID (id:rank)", "SET");
}

void define_import(CLI::App* import) {
  add_json(*import);
  add_text(*import, "-f,--file", "Path to the text file to import", "FILE")->required();
  add_text(*import, "-p,--project", "Path to the project directory", "PROJECT")->required();
  add_switch(*import, "--check", "Check mode (dry-run)");
  // A hint kept as plain text: the names in the help are not checked while parsing.
  add_text(*import, "--format", "Format hint (aozora, plaintext)", "FORMAT");
}

void define_scan(CLI::App* scan) {
  add_json(*scan);
  add_text(*scan, "-f,--file", "Path to the text file to scan", "FILE")->required();
  add_switch(*scan, "-v,--verbose", "Verbose mode (show line-by-line tokens)");
  add_switch(*scan, "--issues", "Show only potential issues (unparsed tags)");
  add_text(*scan, "--format", "Format hint (aozora, plaintext)", "FORMAT");
}

void define_convert(CLI::App* convert) {
  add_json(*convert);
  add_text(*convert, "-i,--input", "Input file path", "INPUT")->required();
  add_text(*convert, "-o,--output", "Output file path", "OUTPUT")->required();
  // Like --to, accepted with any text; the formats listed in the help are not enforced by the
  // parser.
  add_text(*convert, "--from", "Source format (aozora, plain, kesto)", "FROM")->required();
  add_text(*convert, "--to", "Target format (aozora)", "TO")->required();
  add_switch(*convert, "--check", "Check mode (verify round-trip)");
  add_text(*convert, "--ruby-style", "Ruby style (aozora, narou_parentheses_full, etc)",
           "RUBY_STYLE");
}

void define_migrate(CLI::App* migrate) {
  add_json(*migrate);
  add_text(*migrate, "-p,--path", "Path to the project", "PATH")->required();
  add_switch(*migrate, "--dry-run", "Dry run (do not modify files)");
  add_switch(*migrate, "--no-backup", "Skip backup");
}

void define_fixture(CLI::App* fixture) {
  add_json(*fixture);
  add_text(*fixture, "-o,--out", "Output path for the fixture project", "OUT")->required();
  // default_str only records the text: the option's count stays 0 when it is left out, and
  // required_text picks the default up from here.
  add_text(*fixture, "-v,--version", "Version to set in the fixture project", "VERSION")
      ->default_str("0.1.0");
}

// A row of the subcommand table; `define` adds the arguments. A new row also needs a branch in
// read_cli_command, which compares names one by one and refuses those it does not know. The
// array's size must grow with it, and a size larger than the rows would leave an entry with null
// pointers.
struct SubcommandDefinition {
  std::string_view name;
  const char* about;
  void (*define)(CLI::App*);
};
// In the order the help lists them.
constexpr std::array<SubcommandDefinition, 10> kSubcommands = {{
    {"repair", "Repair and validation tools", define_repair},
    {"new", "", define_new},
    {"project", "", define_project},
    {"titles", "", define_titles},
    {"sort", "", define_sort},
    {"import", "", define_import},
    {"scan", "", define_scan},
    {"convert", "", define_convert},
    {"migrate", "", define_migrate},
    {"fixture", "", define_fixture},
}};

// Every subcommand, with the arguments of those `wanted` says yes to; the
// others keep only their name and help line, which is all the top level's
// help and usage show of them.
template <class Wanted>
void add_subcommands(CLI::App& app, const Wanted& wanted) {
  for (const SubcommandDefinition& definition : kSubcommands) {
    CLI::App* sub = app.add_subcommand(std::string(definition.name), definition.about);
    // `define` runs only for wanted names, but the subcommand is added either way, so the parser
    // recognises each name.
    if (wanted(definition.name)) definition.define(sub);
  }
  add_help_command(app);
}

template <class Wanted>
std::unique_ptr<CLI::App> definition_with(const Wanted& wanted) {
  auto app = std::make_unique<CLI::App>("", kProgramName);
  // Set before the subcommands are added: they take the formatter and the
  // footer over, so every tool's help tells its exit statuses.
  app->formatter(std::make_shared<CliFormatter>());
  app->footer(kExitStatusHelp);
  app->require_subcommand(0, 1);
  add_json(*app);
  // Defined before REMAINING_ARGS because positionals are filled in the order of their definition:
  // the first free word is PATH.
  app->add_option(kPathArg);
  add_subcommands(*app, wanted);
  app->add_option(kRemainingArgs)
      ->description(
          "Ignore unknown arguments (such as those the window shell's development runner "
          "passes, e.g. --no-default-features)")
      ->expected(0, -1)
      ->allow_extra_args()
      ->group("");
  return app;
}

// The definition a command line needs: a tool's start pays for building its
// own subcommand's arguments, not the other nine's. Any word that names a
// subcommand (as a subcommand, a repair target or a help request) brings in
// its arguments, so the parse sees exactly what the full definition has.
std::unique_ptr<CLI::App> definition_for(std::span<const std::string> words) {
  return definition_with([&](std::string_view name) {
    // A value that happens to equal a subcommand's name, as in `new --name sort`, merely brings in
    // arguments that go unused.
    return std::find(words.begin(), words.end(), name) != words.end();
  });
}

}  // namespace

// Reads the same table that builds the definition, so mark_trailing_words and read_cli agree with
// the parser on what a subcommand is.
bool cli_command_has_subcommand(std::string_view name) {
  return std::any_of(kSubcommands.begin(), kSubcommands.end(),
                     [&](const SubcommandDefinition& d) { return d.name == name; });
}

bool is_repair_target_name(std::string_view name) {
  return std::any_of(kRepairTargets.begin(), kRepairTargets.end(),
                     [&](const TargetName& t) { return t.name == name; });
}

// The complete definition, with the arguments of every subcommand and the default program name.
std::unique_ptr<CLI::App> cli_definition() {
  return definition_with([](std::string_view) { return true; });
}

ParseResult<CliCommand> read_cli_command(const CLI::App& sub) {
  const std::string& name = sub.get_name();
  // Required values are fetched one at a time and the first one missing ends the reading. The
  // parser has already enforced them for a normal parse, so these errors guard against matches
  // from some other definition.
  auto text = [&](const char* opt, std::string_view id) { return required_text(sub, opt, id); };
  auto flag = [&](const char* opt) { return flag_given(sub, opt); };
  auto optional = [&](const char* opt) { return optional_text(sub, opt); };

  if (name == "repair") {
    auto target = read_repair_target(sub);
    if (!target) return std::unexpected(target.error());
    return CliCommand{CliCommand::Repair{flag("--check"), *target}};
  }
  if (name == "new") {
    auto n = text("--name", "name");
    if (!n) return std::unexpected(n.error());
    auto p = text("--path", "path");
    if (!p) return std::unexpected(p.error());
    return CliCommand{CliCommand::New{*n, *p}};
  }
  if (name == "project") {
    auto command = read_project_command(sub);
    if (!command) return std::unexpected(command.error());
    return CliCommand{CliCommand::Project{*command}};
  }
  if (name == "titles") {
    auto command = read_titles_command(sub);
    if (!command) return std::unexpected(command.error());
    return CliCommand{CliCommand::Titles{*command}};
  }
  if (name == "sort") {
    auto p = text("--path", "path");
    if (!p) return std::unexpected(p.error());
    return CliCommand{CliCommand::Sort{*p, optional("--order"), optional("--set")}};
  }
  if (name == "import") {
    auto file = text("--file", "file");
    if (!file) return std::unexpected(file.error());
    auto project = text("--project", "project");
    if (!project) return std::unexpected(project.error());
    return CliCommand{CliCommand::Import{*file, *project, flag("--check"), optional("--format")}};
  }
  if (name == "scan") {
    auto file = text("--file", "file");
    if (!file) return std::unexpected(file.error());
    return CliCommand{
        CliCommand::Scan{*file, flag("--verbose"), flag("--issues"), optional("--format")}};
  }
  if (name == "convert") {
    auto input = text("--input", "input");
    if (!input) return std::unexpected(input.error());
    auto output = text("--output", "output");
    if (!output) return std::unexpected(output.error());
    auto from = text("--from", "from");
    if (!from) return std::unexpected(from.error());
    auto to = text("--to", "to");
    if (!to) return std::unexpected(to.error());
    return CliCommand{CliCommand::Convert{*input, *output, *from, *to, flag("--check"),
                                          optional("--ruby-style")}};
  }
  if (name == "migrate") {
    auto p = text("--path", "path");
    if (!p) return std::unexpected(p.error());
    return CliCommand{CliCommand::Migrate{*p, flag("--dry-run"), flag("--no-backup")}};
  }
  if (name == "fixture") {
    auto out = text("--out", "out");
    if (!out) return std::unexpected(out.error());
    auto version = text("--version", "version");
    if (!version) return std::unexpected(version.error());
    return CliCommand{CliCommand::Fixture{*out, *version}};
  }
  // Reached by a name without a branch above, such as `help`.
  return std::unexpected(
      CliParseError{CliParseError::Kind::Usage, "the subcommand '" + name + "' wasn't recognized"});
}

ParseResult<Cli> read_cli(const CLI::App& app) {
  Cli cli;
  // The flag counts from any level: `--json sort` and `sort --json` give the same result.
  for (const CLI::App* level : chosen_chain(app))
    cli.json = cli.json || flag_given(*level, kJsonFlag);
  cli.path = optional_text(app, kPathArg);
  // `help` fails the table test, so it leaves the command empty instead of raising an error.
  if (const CLI::App* sub = chosen_sub(app);
      sub != nullptr && cli_command_has_subcommand(sub->get_name())) {
    auto command = read_cli_command(*sub);
    if (!command) return std::unexpected(command.error());
    cli.command = std::move(*command);
  }
  if (const CLI::Option* rest = app.get_option_no_throw(kRemainingArgs);
      rest != nullptr && rest->count() > 0) {
    cli._remaining_args = rest->as<std::vector<std::string>>();
  }
  return cli;
}

ParseResult<Cli> parse_cli_args(std::span<const std::string> args) {
  std::vector<std::string> words;
  // The first argument is the program's own path; an empty list or a lone path leaves no words,
  // which is a valid command line.
  if (args.size() > 1) words.assign(args.begin() + 1, args.end());
  auto app = definition_for(words);
  if (!args.empty()) {
    if (std::string name = program_file_name(args.front()); !name.empty()) app->name(name);
  }
  for (const std::string& word : words) {
    // Checked before the parse, so no ill-formed text reaches a Cli value or an echoed message.
    if (!is_valid_utf8(word)) {
      return std::unexpected(usage_error(*app, app->get_name(),
                                         "invalid UTF-8 was detected in one or more arguments"));
    }
  }
  // Must come before the reversal, since it looks for PATH and the words after it in the order
  // they were typed.
  mark_trailing_words(words);
  std::reverse(words.begin(), words.end());  // the parser takes them last first

  try {
    app->parse(words);
  } catch (const CLI::CallForHelp&) {
    // Called on the top level, help() passes on to the chosen subcommand, so `sort --help` prints
    // the help of `sort`. The specific handlers stand before CLI::Error because it is their base
    // class and would catch them first.
    return std::unexpected(CliParseError{CliParseError::Kind::Help, app->help()});
  } catch (const CLI::CallForAllHelp&) {
    return std::unexpected(CliParseError{CliParseError::Kind::Help, app->help()});
  } catch (const CLI::ExtrasError&) {
    return std::unexpected(chain_error(*app, unexpected_words_text(*app)));
  } catch (const CLI::Error& e) {
    return std::unexpected(chain_error(*app, e.what()));
  }

  const auto chain = chosen_chain(*app);
  // Tested before the check for `project` and `titles`, so that `project help` is answered as a
  // help request. The size test keeps a program whose own file is called "help" from being taken
  // for the command.
  if (chain.back()->get_name() == kHelpCommand && chain.size() > 1) {
    return answer_help_command(chain);
  }
  // `project` and `titles` need their `rename`: alone they answer with their
  // help, as a refusal; with other words the subcommand is reported missing.
  if (chain.size() == 2) {
    // A chain of two means nothing was chosen below the subcommand. `project` alone gets its help
    // text, marked as a usage error; `project --json` gets the message about the missing
    // subcommand.
    const CLI::App& sub = *chain.back();
    if ((sub.get_name() == "project" || sub.get_name() == "titles")) {
      if (!flag_given(sub, kJsonFlag)) {
        return std::unexpected(
            CliParseError{CliParseError::Kind::Usage, help_text(sub, chain_name(chain))});
      }
      return std::unexpected(
          chain_error(*app, "a subcommand is required but one was not provided"));
    }
  }

  auto cli = read_cli(*app);
  if (!cli) {
    // The message from read_cli is bare, so it is wrapped here with the top level's usage, taken
    // from a definition that has not been parsed and given the same program name again.
    auto fresh = cli_definition();
    if (!args.empty()) {
      if (std::string name = program_file_name(args.front()); !name.empty()) fresh->name(name);
    }
    return std::unexpected(usage_error(*fresh, fresh->get_name(), cli.error().message));
  }
  return cli;
}

ParseResult<Cli> parse_cli() {
  // Kept in a local because parse_cli_args only takes a view of the arguments.
  const std::vector<std::string> args = process_arguments();
  return parse_cli_args(args);
}

}  // namespace vp::cli
