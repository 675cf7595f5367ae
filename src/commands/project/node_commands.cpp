// Moving one node's document between the editor and its node file, and the
// disk probe that looks at a node file without the broker.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "commands/project/editor_blocks.hpp"
#include "commands/project/project_guards.hpp"
#include "commands/project/project_internal.hpp"
#include "commands/project/siphash.hpp"
#include "document/ir_reader.hpp"
#include "document/tiptap_adapter.hpp"
#include "lifecycle/exit_services.hpp"
#include "lifecycle/shared_states.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"
#include "storage/json_equal.hpp"
#include "storage/shared_document.hpp"
#include "storage/store_support.hpp"
#include "workflow/app_machines/machine_ids.hpp"
#include "workflow/extension_hooks.hpp"
#include "workflow/extension_runner.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/project_write_guard.hpp"

namespace vp::commands::project_cmds {
namespace {

namespace fs = std::filesystem;
using BR = storage::BrokerRequest;
using logging::LogCode;
using logging::LogLevel;

constexpr std::string_view kSaveInProgress = "project_io.save.in_progress";
constexpr std::string_view kSaveLastWasUpdated = "project_io.save.last_was_updated";

Result<Json> load_node(const CommandArgs& args, CommandContext& c) {
  auto rel_path = args.get<std::string>("relPath");
  if (!rel_path) return fail(std::move(rel_path.error()));
  auto id = node_id_from_path(*rel_path);
  if (!id) return fail(std::move(id.error()));
  auto content = broker(c).call(BR::LoadNode{.name = *id, .reply = {}});
  if (!content) return fail(std::move(content.error()));
  auto node = document::parse_ir_node(std::move(*content));
  if (!node) {
    log_entry(
        LogLevel::Error, LogCode::EditorLoadContentFailed,
        fmt::format("cmd_load_node_content: K-IR parse failed for node {}: {}", *id, node.error()));
    return fail(std::move(node.error()));
  }
  return document::ir_to_tiptap(*node);
}

// The folder of the project open now.
Result<std::string> open_project_root(CommandContext& c) {
  if (auto active = c.shared_state<lifecycle::ActiveProjectPath>()) {
    auto root = lifecycle::read_shared_text(active->path);
    if (root && !root->empty()) return std::move(*root);
  }
  return fail(std::string("No project is open"));
}

// The editor's document as the page sent it: the document itself, or its
// JSON text (an older page, a recovery copy offered back). The page's own
// saves send the document, so that a long chapter is neither escaped into a
// string on the page nor parsed out of one here.
const Json* sent_content(const CommandArgs& args) {
  const Json& raw = args.raw();
  if (!raw.is_object()) return nullptr;
  auto found = raw.find("content");
  if (found == raw.end() || !(found->is_object() || found->is_string())) return nullptr;
  return &*found;
}

std::unexpected<std::string> logged_failure(std::string_view id, std::string_view step,
                                            std::string error) {
  log_entry(LogLevel::Error, LogCode::SaveNodeFailed,
            fmt::format("cmd_save_node_content: {} for node {}: {}", step, id, error));
  return fail(std::move(error));
}

// The steps of a save after its guard; the caller keeps the flags.
Result<bool> convert_and_save(const std::string& id, const Json& sent,
                              std::optional<std::string> project_root, CommandContext& c,
                              EditorSaveMemo& memo) {
  auto logged = [&](std::string_view step, std::string error) {
    return logged_failure(id, step, std::move(error));
  };
  const std::string* text = sent.is_string() ? &sent.get_ref<const std::string&>() : nullptr;
  std::optional<storage::SharedDocument> converted;
  if (text) converted = memo.find(project_root, id, *text);
  if (!converted) {
    Result<Json> parsed = text ? json::parse(*text) : Result<Json>(Json());
    if (!parsed) return logged("JSON parse failed", std::move(parsed.error()));
    auto ir = document::tiptap_to_ir(text ? *parsed : sent);
    if (!ir) return logged("Tiptap→K-IR conversion failed", std::move(ir.error()));
    if (auto checked = document::parse_ir_node(*ir); !checked) {
      return logged("K-IR schema validation failed", std::move(checked.error()));
    }
    // The memo and the broker share the one document.
    converted = storage::SharedDocument(std::move(*ir));
    // A document sent as such is converted again: comparing it with the one
    // sent last would cost about what the conversion does.
    if (text) memo.remember(project_root, id, *text, *converted);
  }
  return broker(c).call(BR::SaveNode{.name = id,
                                     .content = std::move(*converted),
                                     .project_root = std::move(project_root),
                                     .reply = {}});
}

// What a save of the editor's blocks needs besides them.
struct BlockSave {
  const std::string& id;
  const std::optional<std::string>& project_root;
  // The page's name for the document saved; none keeps nothing.
  const std::optional<std::string>& version;
  EditorBlocks& kept;
};

// The whole document converted block by block, saved as any other, and kept
// for the next save to splice.
Result<bool> save_whole_blocks(const BlockSave& save, const std::vector<BlockSource>& blocks,
                               CommandContext& c) {
  auto converted = convert_blocks(save.id, blocks, true);
  if (!converted) {
    return logged_failure(save.id, "Tiptap→K-IR conversion failed", std::move(converted.error()));
  }
  auto saved = broker(c).call(BR::SaveNode{.name = save.id,
                                           .content = std::move(*converted->content),
                                           .project_root = save.project_root,
                                           .reply = {}});
  if (saved && save.version) {
    save.kept.keep(save.project_root, save.id, *save.version, std::move(*converted));
  }
  return saved;
}

// The blocks the page changed spliced into the file laid out last. Written
// only while the file still holds that text; otherwise the whole document.
Result<bool> save_spliced_blocks(const BlockSave& save, const std::vector<BlockSource>& blocks,
                                 const SavedDocument& base, CommandContext& c) {
  auto converted = convert_blocks(save.id, blocks, false);
  if (!converted) {
    return logged_failure(save.id, "Tiptap→K-IR conversion failed", std::move(converted.error()));
  }
  auto written = broker(c).call(BR::SaveNodeText{.name = save.id,
                                                 .text = converted->file,
                                                 .expected = base.file,
                                                 .project_root = save.project_root,
                                                 .reply = {}});
  if (!written) return fail(std::move(written.error()));
  if (!*written) return save_whole_blocks(save, blocks, c);
  if (save.version)
    save.kept.keep(save.project_root, save.id, *save.version, std::move(*converted));
  return **written;
}

const std::string* string_arg(const Json& raw, std::string_view name) {
  if (!raw.is_object()) return nullptr;
  auto found = raw.find(name);
  return found != raw.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

Result<Json> save_node(const CommandArgs& args, CommandContext& c, const Services& services) {
  auto rel_path = args.get<std::string>("relPath");
  if (!rel_path) return fail(std::move(rel_path.error()));
  const Json& raw = args.raw();
  const Json* content = sent_content(args);
  // The page names the document it sends, and sends only the blocks changed
  // since the one it named last when this program still keeps that one.
  const std::string* version_text = string_arg(raw, "version");
  const std::string* base = string_arg(raw, "base");
  // With `base`, the content is the list of blocks changed since.
  const Json* changes = nullptr;
  if (base != nullptr && content == nullptr && raw.is_object()) {
    if (auto found = raw.find("content"); found != raw.end() && found->is_array()) {
      changes = &*found;
    }
  }
  if (content == nullptr && changes == nullptr) {
    return fail(std::string(
        "cmd_save_node_content: content must be the editor's document, its JSON text or, "
        "with base, the list of its changed blocks"));
  }
  auto id = node_id_from_path(*rel_path);
  if (!id) return fail(std::move(id.error()));
  // The project this save is for, taken before the guard: should the project
  // change before the broker serves the save, the broker refuses it.
  std::optional<std::string> project_root;
  if (auto active = c.shared_state<lifecycle::ActiveProjectPath>()) {
    project_root = lifecycle::read_shared_text(active->path);
  }
  if (auto guard = workflow::ensure_project_io_writable(c.state<workflow::FsmManager>()); !guard) {
    return fail(std::move(guard.error()));
  }
  std::optional<SavedDocument> kept;
  std::optional<std::vector<BlockSource>> blocks;
  if (content == nullptr) {
    kept = services.editor_blocks.take(project_root, *id, *base);
    if (kept) blocks = spliced_blocks(*kept, *changes);
    // Not the document this program kept (it started again, another page
    // saved since): the page sends the whole document instead.
    if (!blocks) {
      if (kept) services.editor_blocks.keep(project_root, *id, *base, std::move(*kept));
      return Json(nullptr);
    }
  } else if (version_text != nullptr && content->is_object()) {
    blocks = whole_blocks(*content);
  }
  const std::optional<std::string> version =
      version_text != nullptr ? std::optional<std::string>(*version_text) : std::nullopt;
  const BlockSave block_save{*id, project_root, version, services.editor_blocks};

  auto runner = c.shared_state<workflow::ExtensionRunner>();
  if (runner) runner->blackboard_set(kSaveInProgress, true);
  const std::string root = project_root.value_or("");
  Result<bool> saved =
      kept     ? save_spliced_blocks(block_save, *blocks, *kept, c)
      : blocks ? save_whole_blocks(block_save, *blocks, c)
               : convert_and_save(*id, *content, project_root, c, services.editor_documents);
  if (!saved) {
    if (runner) runner->blackboard_set(kSaveInProgress, false);
    // The text goes where it can be had back, before the writer is told.
    if (!root.empty()) {
      const std::string text = content == nullptr     ? json::to_compact(editor_document(*blocks))
                               : content->is_string() ? content->get_ref<const std::string&>()
                                                      : json::to_compact(*content);
      if (auto copied = services.recovery.keep(root, *id, text, services.now_text()); !copied) {
        log_entry(LogLevel::Error, LogCode::SaveNodeFailed,
                  fmt::format("cmd_save_node_content: no recovery copy of node {}: {}", *id,
                              copied.error()));
      }
    }
    // The next save names the document written last: it is kept again.
    if (kept) services.editor_blocks.keep(project_root, *id, *base, std::move(*kept));
    return fail(std::move(saved.error()));
  }
  if (!root.empty()) services.recovery.saved(root, *id);
  if (runner) {
    runner->blackboard_set(kSaveLastWasUpdated, *saved);
    runner->blackboard_set(kSaveInProgress, false);
  }
  if (*saved) {
    if (auto hooks = c.shared_state<workflow::ExtensionHooks>()) {
      workflow::run_extension_hook(*hooks, workflow::kOnSaveHook);
    }
  }
  return Json(*saved);
}

Result<Json> remove_node(const CommandArgs& args, CommandContext& c) {
  auto rel_path = args.get<std::string>("relPath");
  if (!rel_path) return fail(std::move(rel_path.error()));
  auto id = node_id_from_path(*rel_path);
  if (!id) return fail(std::move(id.error()));
  if (auto removed = broker(c).call(BR::RemoveNodeFile{.name = std::move(*id), .reply = {}});
      !removed) {
    return fail(std::move(removed.error()));
  }
  return Json(nullptr);
}

// The document a probe compares: "content" of a node file object, else none
// (disk) or the whole value (expected).
std::optional<Json> content_of(Json value, bool whole_otherwise) {
  if (value.is_object()) {
    auto found = value.find("content");
    if (found != value.end()) return std::move(*found);
  }
  if (whole_otherwise) return value;
  return std::nullopt;
}

Result<Json> probe_node(const CommandArgs& args, CommandContext& c) {
  auto node_id = args.get<std::string>("nodeId");
  if (!node_id) return fail(std::move(node_id.error()));
  auto expected_text = args.get<std::optional<std::string>>("expectedContentJson");
  if (!expected_text) return fail(std::move(expected_text.error()));

  const std::string io_state = c.state<workflow::FsmManager>()
                                   .get_fsm_state_name(workflow::kProjectIoFsmId)
                                   .value_or("unknown");
  std::optional<std::string> root;
  {
    auto guard = c.state<lifecycle::ActiveProjectPath>().path->lock();
    if (!guard) return fail(std::move(guard.error()));
    root = **guard;
  }
  if (!root) return fail("No active project path");
  if (!is_plain_node_id(*node_id)) {
    return fail(fmt::format("Invalid node path format: {}", *node_id));
  }
  // The same folder the broker opens: a leading "file://" is not part of it.
  const fs::path file = path_from_utf8(storage::strip_file_prefix(*root)) / "nodes" /
                        path_from_utf8(*node_id + ".json");
  std::error_code ec;
  const auto status = fs::status(file, ec);
  const bool exists = !ec && fs::exists(status);

  Json report = Json::object();
  report["node_id"] = *node_id;
  report["project_io_state"] = io_state;
  report["file_exists"] = exists;
  report["file_path"] = path_to_utf8(file);
  report["file_len"] = nullptr;
  report["file_modified_ms"] = nullptr;
  report["disk_content_hash"] = nullptr;
  report["expected_matches_disk"] = nullptr;
  report["exit_in_progress"] = lifecycle::EXIT_IN_PROGRESS.load();
  if (!exists) return report;

  const auto size = fs::file_size(file, ec);
  if (ec) return fail(os_error_text(ec));
  const auto modified = fs::last_write_time(file, ec);
  if (ec) return fail(os_error_text(ec));
  auto text = read_file(file);
  if (!text) return fail(std::move(text.error()));
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  report["file_len"] = static_cast<std::uint64_t>(size);
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(modified).time_since_epoch());
  if (since_epoch.count() >= 0) report["file_modified_ms"] = since_epoch.count();
  report["disk_content_hash"] = fmt::format("{:x}", siphash13(*text + '\xff'));
  if (*expected_text) {
    auto disk = json::parse(*text);
    if (!disk) return fail(std::move(disk.error()));
    auto expected = json::parse(**expected_text);
    if (!expected) return fail(std::move(expected.error()));
    const auto disk_doc = content_of(std::move(*disk), false);
    const auto expected_doc = content_of(std::move(*expected), true);
    report["expected_matches_disk"] = disk_doc && storage::json_equal(*disk_doc, *expected_doc);
  }
  return report;
}

}  // namespace

Status add_node_commands(Dispatcher& dispatcher, const SharedServices& services) {
  const std::pair<std::string_view, CommandHandlerFn> rows[] = {
      {"cmd_load_node_content", load_node},
      {"cmd_save_node_content",
       [services](const CommandArgs& args, CommandContext& c) {
         return save_node(args, c, *services);
       }},
      {"cmd_list_recovery_copies",
       [services](const CommandArgs&, CommandContext& c) -> Result<Json> {
         auto root = open_project_root(c);
         if (!root) return fail(std::move(root.error()));
         return services->recovery.list(*root);
       }},
      {"cmd_discard_recovery_copy",
       [services](const CommandArgs& args, CommandContext& c) -> Result<Json> {
         auto id = args.get<std::string>("id");
         if (!id) return fail(std::move(id.error()));
         auto root = open_project_root(c);
         if (!root) return fail(std::move(root.error()));
         if (auto removed = services->recovery.discard(*root, *id); !removed) {
           return fail(std::move(removed.error()));
         }
         return Json(nullptr);
       }},
      {"cmd_remove_node_file", remove_node},
      {"cmd_probe_node_disk", probe_node},
  };
  for (const auto& [name, handler] : rows) {
    if (auto added = dispatcher.add(name, handler); !added) return added;
  }
  return {};
}

}  // namespace vp::commands::project_cmds
