/*
 * Analyses a text file, imports it as a book and splits text into ruby segments, with thin
 * handlers that read the arguments and call these functions. An import first decides what the
 * target folder is: a project is written under its lock, while an empty or absent folder goes to
 * import_as_new_project. Failures come back as error results, and a successful import answers with
 * the ids of the new bind and node. The sweep of abandoned imports is a separate call that reports
 * through the log.
 */
#include "commands/interchange/import_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/paths.hpp"
#include "commands/dispatcher/command_context.hpp"
#include "document/ir_node.hpp"
#include "interchange/import/aozora_parser.hpp"
#include "interchange/import/project_writer.hpp"
#include "interchange/import/source_text.hpp"
#include "interchange/import/text_import.hpp"
#include "logging/log_manager.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using document::KvzIrKind;

// The prefix tells a lock failure apart from a failed import; the tests match on it.
std::string lock_error(std::string_view error) {
  return "Could not acquire project lock: " + std::string(error);
}

// Tells whether the application already holds this folder's lock, in which case the import must
// not try to take it again. The lock file's parent is compared by file identity and not by
// spelling, so a link or another form of the same path matches. An error in the comparison counts
// as not held, and the caller then tries to take the lock itself.
bool holds_lock_of(const project::ProjectLockManager* held, const fs::path& folder) {
  if (!held) return false;
  const auto file = held->held_lock_file();
  if (!file) return false;
  std::error_code ec;
  return fs::equivalent(file->parent_path(), folder, ec);
}

// Keys keep the order in which they are set, and bind_id is expected first.
Json reply(const interchange::PersistedBook& book) {
  Json out = Json::object();
  out["bind_id"] = book.bind_id;
  out["node_id"] = book.node_id;
  return out;
}

// A book into a folder that is no project yet (missing or empty): the folder
// becomes one, whole or not at all.
Result<Json> import_as_new_project(const fs::path& folder, const fs::path& file) {
  // Parsing comes before anything touches the folder, so a missing or malformed source file leaves
  // no new folder behind.
  auto parsed = interchange::parse_source_file(file, std::nullopt);
  if (!parsed) return fail(parsed.error());
  // The title found in the text names the project; without one, a title is derived from the file.
  const std::string title = parsed->document.title.value_or(interchange::fallback_title(file));
  auto book = interchange::persist_as_new_project(folder, parsed->document, title);
  if (!book) return fail(book.error());
  return reply(*book);
}

}  // namespace

Result<Json> analyze_txt_file(std::string_view file_path) {
  auto analysis = interchange::analyze_text_file(path_from_utf8(file_path));
  if (!analysis) return fail(analysis.error());
  Json out = Json::object();
  out["format"] = analysis->format;
  // A title or author that was not found is sent as null, so the keys are present in the reply
  // either way.
  out["title"] = analysis->title ? Json(*analysis->title) : Json(nullptr);
  out["author"] = analysis->author ? Json(*analysis->author) : Json(nullptr);
  out["section_count"] = analysis->section_count;
  return out;
}

// Picks one of three routes by the state of the folder: an existing project, an existing empty
// folder, or a path that does not exist yet. The project check comes first, since a project folder
// is not empty and would otherwise be refused below.
Result<Json> import_txt_file(std::string_view project_path, std::string_view file_path,
                             const project::ProjectLockManager* held) {
  const fs::path folder = path_from_utf8(project_path);
  const fs::path file = path_from_utf8(file_path);
  std::error_code ec;
  if (project::holds_project_file(folder)) {
    // Declared outside the inner block so that a lock taken there is held until the import has
    // finished. It stays empty when the application already holds the lock.
    std::optional<project::ProjectLock> lock;
    if (!holds_lock_of(held, folder)) {
      auto taken = project::acquire_project_lock(folder);
      if (!taken) return fail(lock_error(taken.error()));
      lock.emplace(std::move(*taken));
    }
    auto imported = interchange::import_text_file(folder, file, false, std::nullopt);
    if (!imported) return fail(imported.error());
    return reply({imported->bind_id, imported->node_id});
  }
  const auto status = fs::status(folder, ec);
  if (fs::exists(status)) {
    // A plain file is refused here as well. is_empty answers false on an error, so a folder that
    // cannot be listed is refused rather than written into.
    if (!fs::is_directory(status) || !fs::is_empty(folder, ec)) {
      return fail(fmt::format(
          "{} is neither a project nor an empty folder; a book is imported into a project or "
          "into a new, empty folder",
          quoted_path(folder)));
    }
    return import_as_new_project(folder, file);
  }
  // The folder itself may be missing, but not its parent: for no/such without a folder no, the
  // import fails instead of creating both. A bare relative name has an empty parent and passes.
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && !fs::is_directory(parent, ec)) {
    return fail(fmt::format("The folder {} does not exist", quoted_path(parent)));
  }
  return import_as_new_project(folder, file);
}

// Gives one segment per parsed element, in order. For 漢字《かんじ》です that is a ruby segment, the text
// です and a text segment holding the line break.
Json parse_ruby_text_segments(std::string_view content) {
  Json segments = Json::array();
  // Line breaks are unified before parsing, so "a\r\nb\rc" yields the same "\n" segments for both
  // kinds of break.
  const std::string text = interchange::normalize_newlines(content);
  for (const auto& element : interchange::parse_aozora_snippet(text)) {
    const auto& node = element.node;
    Json segment = Json::object();
    if (node.kind() == KvzIrKind::Ruby) {
      const auto& ruby = node.fields<document::RubyData>();
      segment["type"] = "ruby";
      segment["text"] = ruby.base.text();
      segment["ruby"] = ruby.text;
    } else {
      segment["type"] = "text";
      // An element that is neither ruby nor text, such as a page break, keeps its place as an
      // empty text segment.
      segment["text"] = node.kind() == KvzIrKind::Text ? node.text_value() : std::string();
    }
    segments.push_back(std::move(segment));
  }
  return segments;
}

// Returns nothing, so a caller learns of a removal from the log alone.
void sweep_abandoned_imports(const std::vector<std::string>& project_paths) {
  std::vector<fs::path> projects;
  projects.reserve(project_paths.size());
  for (const std::string& path : project_paths) projects.push_back(path_from_utf8(path));
  for (const fs::path& removed : interchange::remove_abandoned_imports_beside(projects)) {
    logging::log_core(
        logging::LogLevel::Info, logging::LogCode::StgInfoGeneric,
        "Removed the folder of an import that was cut short: " + quoted_path(removed));
  }
}

// Stops at the first command the dispatcher refuses and returns that error; commands added before
// it stay registered.
Status register_import_commands(Dispatcher& dispatcher) {
  if (auto ok = dispatcher.add("analyze_txt_file",
                               [](const CommandArgs& a, CommandContext&) -> Result<Json> {
                                 auto file = a.get<std::string>("filePath");
                                 if (!file) return fail(std::move(file.error()));
                                 return analyze_txt_file(*file);
                               });
      !ok) {
    return ok;
  }
  if (auto ok = dispatcher.add("import_txt_file",
                               [](const CommandArgs& a, CommandContext& c) -> Result<Json> {
                                 auto project = a.get<std::string>("projectPath");
                                 if (!project) return fail(std::move(project.error()));
                                 auto file = a.get<std::string>("filePath");
                                 if (!file) return fail(std::move(file.error()));
                                 // Kept in a local so that the manager stays available for the
                                 // whole import. A null pointer is accepted further on and counts
                                 // as holding no lock.
                                 auto held = c.shared_state<project::ProjectLockManager>();
                                 return import_txt_file(*project, *file, held.get());
                               });
      !ok) {
    return ok;
  }
  return dispatcher.add("parse_ruby_text_segments",
                        [](const CommandArgs& a, CommandContext&) -> Result<Json> {
                          auto content = a.get<std::string>("content");
                          if (!content) return fail(std::move(content.error()));
                          return parse_ruby_text_segments(*content);
                        });
}

}  // namespace vp::commands
