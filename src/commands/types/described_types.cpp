/*
 * Describes, as data, the types that commands take and return, together with the commands'
 * signatures. Each small function asks a TypeCollection for one named type and hands over a
 * callback that lists its variants or fields; the returned TypeDesc can then be used inside other
 * descriptions. Callbacks call the functions for the types they contain, so describing a command's
 * result leads on to everything nested in it. collect_command_signatures starts this from the top,
 * and the collection passed through every call is the shared state.
 */
#include "commands/types/described_types.hpp"

#include <cctype>
#include <string_view>
#include <utility>

#include "commands/types/description_kit.hpp"
#include "logging/log_code.hpp"

namespace vp::commands::types {
namespace {

using namespace kit;

// ---- Enumerations -----------------------------------------------------------

constexpr std::string_view kFsmTypes = "app_fsm::types";

// The pattern for plain enumerations: module path, name, doc text, form, then a callback for the
// variants. Each pair given to units is a variant name and its doc, and an empty string stands for
// no doc.
TypeDesc app_state(TypeCollection& c) {
  return enumeration(c, kFsmTypes, "AppState", "", EnumForm::name, [](TypeCollection&) {
    return units({{"LanguageSelect", ""},
                  {"SkinSelect", ""},
                  {"Legal", ""},
                  {"Initialize", ""},
                  {"Updater", ""},
                  {"Restore", ""},
                  {"Main", ""},
                  {"Exiting", ""}});
  });
}
TypeDesc project_io_state(TypeCollection& c) {
  return enumeration(c, kFsmTypes, "ProjectIoState", "", EnumForm::name, [](TypeCollection&) {
    return units(
        {{"Closed", ""},
         {"Loading", ""},
         {"Opened", ""},
         {"Saving", " 互換のため残す。書き込み許可には使わない（保存は Opened 中のタスク）。"},
         {"Closing", ""}});
  });
}
TypeDesc ui_panel_state(TypeCollection& c) {
  return enumeration(c, kFsmTypes, "UiPanelState", "", EnumForm::name, [](TypeCollection&) {
    return units({{"Main", ""},
                  {"Assets", ""},
                  {"MultiBind", ""},
                  {"Activity", ""},
                  {"Settings", ""},
                  {"Convert", ""}});
  });
}
TypeDesc editor_state(TypeCollection& c) {
  return enumeration(c, kFsmTypes, "EditorState", "", EnumForm::name, [](TypeCollection&) {
    return units({{"Idle", ""}, {"Text", ""}, {"Toc", ""}, {"Image", ""}, {"ErrorPanel", ""}});
  });
}
// Doc texts in these descriptions begin with a space, also after a line break inside the text. The
// space is part of the data, so trimming it would change what is described.
TypeDesc auto_export_state(TypeCollection& c) {
  return enumeration(c, kFsmTypes, "AutoExportState", " auto_export FSM の状態", EnumForm::name,
                     [](TypeCollection&) {
                       return units({{"Inactive", " 非アクティブ（プロジェクトが閉じている）"},
                                     {"Running", " 定期実行中（プロジェクトが開いている）"}});
                     });
}
// Unlike the plain enumerations, each variant here carries one value, itself one of the five state
// enumerations above. The variants are therefore built by hand with the payload type in the third
// member. A new kind of state machine needs both its own enumeration and a variant here.
TypeDesc state_key(TypeCollection& c) {
  return enumeration(c, kFsmTypes, "StateKey", "", EnumForm::tagged, [](TypeCollection& inner) {
    std::vector<VariantDesc> v;
    v.push_back({"App", "", {app_state(inner)}, {}});
    v.push_back({"ProjectIo", "", {project_io_state(inner)}, {}});
    v.push_back({"UiPanel", "", {ui_panel_state(inner)}, {}});
    v.push_back({"Editor", "", {editor_state(inner)}, {}});
    v.push_back({"AutoExport", "", {auto_export_state(inner)}, {}});
    return v;
  });
}
// The only enumeration described with the lowercase form; the variant names are still written
// capitalised here.
TypeDesc node_status(TypeCollection& c) {
  return enumeration(c, "behavior_tree::core", "NodeStatus", "", EnumForm::lowercase,
                     [](TypeCollection&) {
                       return units({{"Success", " 処理が正常に完了した"},
                                     {"Failure", " 処理が失敗した"},
                                     {"Running", " 処理が継続中（長期実行ノードが返す）"},
                                     {"Idle", " まだ実行されていない（スナップショット用）"}});
                     });
}
TypeDesc log_level(TypeCollection& c) {
  return enumeration(c, "logging::types", "LogLevel", "", EnumForm::name, [](TypeCollection&) {
    // The last member of each variant lists further spellings of the same level. Warn has four,
    // since both the short and the long word occur: warn, WARN, warning and Warning.
    return std::vector<VariantDesc>{{"Info", "", {}, {"info", "INFO"}},
                                    {"Warn", "", {}, {"warn", "WARN", "warning", "Warning"}},
                                    {"Error", "", {}, {"error", "ERROR"}},
                                    {"Debug", "", {}, {"debug", "DEBUG"}},
                                    {"Trace", "", {}, {"trace", "TRACE"}}};
  });
}
// The codes the core's log-code table holds, which is what it reads.
TypeDesc log_code(TypeCollection& c) {
  return enumeration(c, "log_codes", "LogCode", "", EnumForm::name, [](TypeCollection&) {
    std::vector<VariantDesc> v;
    // Variants follow the table's rows and their order, so a code added to the table appears in
    // the description without an edit here.
    for (const auto& row : logging::log_code_table())
      v.push_back({std::string(row.name), "", {}, {}});
    return v;
  });
}

// ---- Records ----------------------------------------------------------------

TypeDesc node_snapshot(TypeCollection& c) {
  // A recursive type: its children are a list of the same type.
  return record(c, "behavior_tree::core", "NodeSnapshot",
                " ZevUzudaridav に配信するノードの状態スナップショット", [](TypeCollection& t) {
                  Fields out;
                  out.push_back(f("name", t.text()));
                  out.push_back(f("status", node_status(t)));
                  // Calls the enclosing function from inside its own callback. This ends only
                  // because the collection can answer for a type whose description is still being
                  // built; describing the children without going through it would recurse forever.
                  auto self = node_snapshot(t);
                  out.push_back(f("children", t.list(self)));
                  out.push_back(f("details", TypeDesc::nullable(t.text())));
                  return out;
                });
}
TypeDesc flow_log_entry(TypeCollection& c) {
  return record(c, "logging::types", "FlowLogEntry", "", [](TypeCollection& t) {
    // The time stamp is a double, as are the others here apart from last_updated_at. A double
    // holds whole milliseconds exactly up to 2^53, far beyond present dates.
    return Fields{f("timestamp_ms", f64()), f("fsm_id", t.text()), f("message", t.text())};
  });
}
TypeDesc app_log_entry(TypeCollection& c) {
  return record(c, "commands::logging", "AppLogEntry", "", [](TypeCollection& t) {
    Fields out;
    out.push_back(f("level", log_level(t)));
    // Nullable because an entry may come without a code, while its level is required.
    out.push_back(f("code", TypeDesc::nullable(log_code(t))));
    out.push_back(f("feature", t.text()));
    out.push_back(f("message", t.text()));
    out.push_back(f("timestamp", f64()));
    return out;
  });
}
TypeDesc log_info(TypeCollection& c) {
  return record(c, "commands::logging", "LogInfo", "", [](TypeCollection& t) {
    return Fields{f("log_dir", t.text()), f("log_file_path", t.text()), f("log_content", t.text())};
  });
}
TypeDesc extension_info(TypeCollection& c) {
  return record(c, "extensions", "ExtensionInfo", "", [](TypeCollection& t) {
    Fields out;
    out.push_back(f("id", t.text()));
    out.push_back(f("display_name", t.text()));
    auto key = state_key(t);
    out.push_back(f("registered_states", t.list(key)));
    return out;
  });
}
TypeDesc active_tree_snapshot(TypeCollection& c) {
  return record(c, "background::extension_runner", "ActiveTreeSnapshot", "", [](TypeCollection& t) {
    Fields out;
    out.push_back(f("fsm_id", t.text()));
    out.push_back(f("state", t.text()));
    // One root node is enough, since the nodes below it hang in its children.
    out.push_back(f("tree", node_snapshot(t)));
    return out;
  });
}
TypeDesc extension_runner_snapshot(TypeCollection& c) {
  return record(c, "background::extension_runner", "ExtensionRunnerSnapshot", "",
                [](TypeCollection& t) {
                  auto item = active_tree_snapshot(t);
                  return Fields{f("active_trees", t.list(item))};
                });
}
TypeDesc fsm_state_info(TypeCollection& c) {
  return record(c, "commands::debug", "FsmStateInfo", "", [](TypeCollection& t) {
    // The state is plain text here, not the tagged StateKey that ExtensionInfo uses, so the two
    // cannot be compared directly.
    return Fields{f("fsm_id", t.text()), f("state", t.text()),
                  f("telemetry", TypeDesc::nullable(t.text()))};
  });
}
TypeDesc runtime_snapshot(TypeCollection& c) {
  return record(c, "commands::debug", "RuntimeSnapshot", "", [](TypeCollection& t) {
    Fields out;
    out.push_back(f("timestamp_ms", f64()));
    auto states = fsm_state_info(t);
    out.push_back(f("fsm_states", t.list(states)));
    auto extensions = extension_info(t);
    out.push_back(f("extensions", t.list(extensions)));
    // This field holds a whole ExtensionRunnerSnapshot, whose only field is also called
    // active_trees. The list of trees is thus one level deeper, at active_trees.active_trees.
    out.push_back(f("active_trees", extension_runner_snapshot(t)));
    auto logs = flow_log_entry(t);
    out.push_back(f("flow_logs", t.list(logs)));
    return out;
  });
}
TypeDesc transition_info(TypeCollection& c) {
  // Goes to the collection directly instead of through record(), so the key and the module path
  // are written out separately. The key is the module path, "::" and the name; keep the three in
  // step when renaming.
  return c.reference("virako_fsm::TransitionInfo", [](TypeCollection& t) {
    NamedType n{.name = "TransitionInfo", .module_path = "virako_fsm"};
    n.definition.fields = {f("from", t.text()), f("event", t.text()), f("to", t.text())};
    return n;
  });
}
TypeDesc fsm_definition(TypeCollection& c) {
  // Built like TransitionInfo, with a doc text added. States are a list of plain names, and a
  // transition refers to them by text in from and to, so nothing in the description ties the two
  // together.
  return c.reference("virako_fsm::FsmDefinition", [](TypeCollection& t) {
    NamedType n{.name = "FsmDefinition",
                .doc = " A simplified definition for serialization (metadata only)",
                .module_path = "virako_fsm"};
    Fields out;
    out.push_back(f("id", t.text()));
    out.push_back(f("initial", t.text()));
    auto text = t.text();
    out.push_back(f("states", t.list(text)));
    auto transition = transition_info(t);
    out.push_back(f("transitions", t.list(transition)));
    n.definition.fields = std::move(out);
    return n;
  });
}
TypeDesc extension_logic_info(TypeCollection& c) {
  return record(c, "commands::debug", "ExtensionLogicInfo", "", [](TypeCollection& t) {
    Fields out;
    out.push_back(f("extension_id", t.text()));
    out.push_back(f("extension_name", t.text()));
    // Uses the same node type as the live snapshots, so a tree's static structure and its running
    // state share one shape.
    out.push_back(f("tree", node_snapshot(t)));
    return out;
  });
}
TypeDesc fsm_system_info(TypeCollection& c) {
  return record(c, "commands::debug", "FsmSystemInfo",
                " 1 つの FSM の定義 + 現在状態 + BT 登録情報をまとめた型", [](TypeCollection& t) {
                  Fields out;
                  out.push_back(f("definition", fsm_definition(t)));
                  out.push_back(f("current_state", t.text()));
                  // StateKey describes the states that have trees registered, while current_state
                  // above is only text.
                  auto key = state_key(t);
                  out.push_back(f("bt_registered_states", t.list(key),
                                  " この FSM に登録されている BT の状態名リスト（StateKey 形式）"));
                  // The parts of the map are made one statement at a time. C++ does not fix the
                  // order in which the arguments of one call are evaluated, so nesting these calls
                  // would leave open the order in which the collection is asked for them.
                  auto name = t.text();
                  auto logic = extension_logic_info(t);
                  auto logics = t.list(logic);
                  // A map from a state's name to a list, because several extensions may register
                  // logic for the same state. One entry pairs such a name with records of
                  // extension_id, extension_name and tree.
                  out.push_back(f(
                      "static_logics", t.map(name, logics),
                      " ステート名 -> そのステートに登録されている Extension ごとのロジック情報"));
                  return out;
                });
}
TypeDesc system_definition(TypeCollection& c) {
  return record(c, "commands::debug", "SystemDefinition",
                " アプリ全体のシステム定義（起動時に一度取得してキャッシュする）",
                [](TypeCollection& t) {
                  Fields out;
                  auto fsms = fsm_system_info(t);
                  out.push_back(f("fsms", t.list(fsms)));
                  // The same ExtensionInfo that the runtime snapshot lists, so a change to that
                  // record alters both replies.
                  auto extensions = extension_info(t);
                  out.push_back(f("extensions", t.list(extensions)));
                  return out;
                });
}
TypeDesc achievements_summary(TypeCollection& c) {
  return record(c, "commands::achievements", "AchievementsSummary", "", [](TypeCollection&) {
    // The streaks are 32-bit, but the time stamp needs 64: present-day milliseconds since 1970 are
    // about 1.7 trillion, far above the 32-bit limit of some 2.1 billion.
    return Fields{f("current_streak", i32()), f("longest_streak", i32()),
                  f("last_updated_at", i64())};
  });
}
TypeDesc search_fragment(TypeCollection& c) {
  return record(c, "utils::search", "SearchFragment", "", [](TypeCollection& t) {
    // A fragment need not belong to a paragraph, so readers must expect a null paragraph_id.
    return Fields{f("text", t.text()), f("paragraph_id", TypeDesc::nullable(t.text()))};
  });
}
TypeDesc search_result(TypeCollection& c) {
  return record(c, "utils::search", "SearchResult", "", [](TypeCollection& t) {
    Fields out;
    out.push_back(f("node_id", t.text()));
    out.push_back(f("title", t.text()));
    auto fragment = search_fragment(t);
    out.push_back(f("fragments", t.list(fragment)));
    return out;
  });
}

}  // namespace

// Stands outside the unnamed namespace, so other source files can link to it. It gives a list and
// no named type of its own; the search command and the summary below both use it.
TypeDesc search_result_list(TypeCollection& t) {
  auto result = search_result(t);
  return t.list(result);
}

TypeDesc search_summary(TypeCollection& c) {
  return record(c, "utils::search", "SearchSummary", "", [](TypeCollection& t) {
    // Described in place because only this summary uses it. It is requested before the result
    // list, and the callback's n is the collection again, not a count.
    auto count = record(t, "utils::search", "SearchNodeCount", "", [](TypeCollection& n) {
      return Fields{f("node_id", n.text()), f("count", TypeDesc::prim(Primitive::u32))};
    });
    Fields out;
    out.push_back(f("nodes", t.list(count)));
    out.push_back(f("results", search_result_list(t)));
    return out;
  });
}

// Turns a snake_case name into camelCase: in chars_per_line each underscore is dropped and the
// letter after it raised, giving charsPerLine. A run of underscores counts as one, a trailing one
// vanishes, and a leading one makes the first letter a capital, so _a becomes A. Empty input gives
// an empty string.
std::string camel_key(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char ch : snake) {
    if (ch == '_') {
      upper = true;
      continue;
    }
    // std::toupper is undefined for negative values other than EOF, and a plain char may be
    // negative for bytes beyond ASCII, hence the cast to unsigned char first.
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
    upper = false;
  }
  return out;
}

// Lists the signatures in a fixed order, one add per command, and fills the collection with the
// types they mention along the way. Argument names stay in snake_case; camel_key is not applied
// here.
std::vector<CommandSignature> collect_command_signatures(TypeCollection& t) {
  const auto u32 = TypeDesc::prim(Primitive::u32);
  std::vector<CommandSignature> out;
  auto add = [&](std::string name, bool async, std::vector<ArgumentDesc> args, TypeDesc result,
                 std::string doc = {}) {
    out.push_back({std::move(name), async, std::move(args), std::move(result), std::move(doc)});
  };
  // Wraps a value type as the result of a command that can fail with a text message. A command
  // without a useful value passes unit, as log_batch does.
  auto ok_or_text = [&](TypeDesc value) {
    auto error = t.text();
    return t.result(std::move(value), std::move(error));
  };
  auto entry = app_log_entry(t);
  auto entries = t.list(entry);
  add("log_batch", true, {{"entries", entries}}, ok_or_text(TypeDesc::unit()));
  add("get_log_info", true, {}, ok_or_text(log_info(t)));
  add("get_runtime_snapshot", true, {}, ok_or_text(runtime_snapshot(t)),
      " 現在のアプリ実行状態全体のスナップショットを返す。\n ZevUzudaridav "
      "から定期的に呼び出される。");
  add("get_system_definition", true, {}, ok_or_text(system_definition(t)),
      " アプリ全体の FSM 定義 + 拡張機能情報を返す。\n "
      "起動後一度だけ呼び出せば、アプリの全体構造が把握できる。");
  auto logs = flow_log_entry(t);
  add("get_flow_logs", true, {}, ok_or_text(t.list(logs)));
  // One description serves both achievement commands, as each takes just the project id.
  auto project_id = t.text();
  add("get_wr_achievements_summary", true, {{"project_id", project_id}},
      ok_or_text(achievements_summary(t)));
  add("recalculate_achievements", true, {{"project_id", project_id}},
      ok_or_text(achievements_summary(t)));
  add("cmd_search_project", true, {{"query", t.text()}}, ok_or_text(search_result_list(t)));
  // The only synchronous command in the list, and the only one whose result is a bare u32 without
  // an error side. Its counterpart below takes a path, runs asynchronously and can fail, so its
  // u32 is wrapped.
  add("calculate_pages", false,
      {{"char_count", u32}, {"chars_per_line", u32}, {"lines_per_page", u32}}, u32);
  add("calculate_node_pages", true,
      {{"rel_path", t.text()}, {"chars_per_line", u32}, {"lines_per_page", u32}}, ok_or_text(u32));
  return out;
}

}  // namespace vp::commands::types
