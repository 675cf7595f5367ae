/*
 * Checks the argument reader and the dispatcher through their public functions, mostly with rows
 * of the real command table. The decoder tests call check_argument() directly and compare the
 * rejection texts. The dispatcher tests attach small handlers, send requests and look at the
 * replies, at the handler call count or at running() and waiting(). Tests of asynchronous commands
 * steer their handlers through channels: a handler reports that it has started, then blocks until
 * the test releases it. This fixes the order of events without sleeping.
 */
#include "commands/dispatcher/dispatcher.hpp"

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task_pool.hpp"

namespace vp::commands {
namespace {

// One request and its expected outcome. `error` holds only the reason; the test puts the common
// "invalid args" opening in front of it.
struct Case {
  ArgType type;
  const char* args;   // the arguments object as the page sends it
  const char* error;  // "" when the value is taken
};

// Each word of the table, with values it takes and refuses, as the page would
// send them. The key is "v"; the command name only appears in the texts.
TEST(ArgumentDecoder, EveryTypeWordTakesAndRefusesExactly) {
  // Integers are tried at the edges of their range: 4294967295 fits u32 and 4294967296 does not.
  // The wording tells the failures apart: a number out of range is an "invalid value", one written
  // as a floating point is an "invalid type", even when it is whole, as 4.0e1 is. Optional types
  // take null, an absent key and arguments that are no object at all, whereas json_value takes
  // null but still needs its key.
  const Case cases[] = {
      {ArgType::text, R"({"v":"a"})", ""},
      {ArgType::text, R"({"v":null})", "invalid type: null, expected a string"},
      {ArgType::text, R"({"v":1})", "invalid type: integer `1`, expected a string"},
      {ArgType::text, R"({})", "command c missing required key v"},
      {ArgType::optional_text, R"({"v":null})", ""},
      {ArgType::optional_text, R"({})", ""},
      {ArgType::optional_text, R"([])", ""},
      {ArgType::optional_text, R"({"v":true})", "invalid type: boolean `true`, expected a string"},
      {ArgType::flag, R"({"v":false})", ""},
      {ArgType::flag, R"({"v":null})", "invalid type: null, expected a boolean"},
      {ArgType::flag, R"({"v":"true"})", "invalid type: string \"true\", expected a boolean"},
      {ArgType::optional_flag, R"({"v":null})", ""},
      {ArgType::optional_flag, R"({"v":0})", "invalid type: integer `0`, expected a boolean"},
      {ArgType::u32, R"({"v":4294967295})", ""},
      {ArgType::u32, R"({"v":40.5})", "invalid type: floating point `40.5`, expected u32"},
      {ArgType::u32, R"({"v":4.0e1})", "invalid type: floating point `40.0`, expected u32"},
      {ArgType::u32, R"({"v":-1})", "invalid value: integer `-1`, expected u32"},
      {ArgType::u32, R"({"v":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {ArgType::i32, R"({"v":-2147483648})", ""},
      {ArgType::i32, R"({"v":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {ArgType::i32, R"({"v":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {ArgType::i64, R"({"v":-9223372036854775808})", ""},
      {ArgType::i64, R"({"v":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {ArgType::u64, R"({"v":18446744073709551615})", ""},
      {ArgType::u64, R"({"v":-1})", "invalid value: integer `-1`, expected u64"},
      {ArgType::u64, R"({"v":1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {ArgType::number, R"({"v":300})", ""},
      {ArgType::number, R"({"v":-0.5e-3})", ""},
      {ArgType::number, R"({"v":"1"})", "invalid type: string \"1\", expected f64"},
      {ArgType::text_list, R"({"v":["a","b"]})", ""},
      {ArgType::text_list, R"({"v":["a",1]})", "invalid type: integer `1`, expected a string"},
      {ArgType::text_list, R"({"v":"a"})", "invalid type: string \"a\", expected a sequence"},
      {ArgType::byte_list, R"({"v":[]})", ""},
      {ArgType::byte_list, R"({"v":[0,255]})", ""},
      {ArgType::byte_list, R"({"v":[256]})", "invalid value: integer `256`, expected u8"},
      {ArgType::byte_list, R"({"v":[1.5]})", "invalid type: floating point `1.5`, expected u8"},
      {ArgType::u32_list, R"({"v":[0,4294967295]})", ""},
      {ArgType::u32_list, R"({"v":[-1]})", "invalid value: integer `-1`, expected u32"},
      {ArgType::u32_list, R"({"v":3})", "invalid type: integer `3`, expected a sequence"},
      {ArgType::json_value, R"({"v":null})", ""},
      {ArgType::json_value, R"({"v":{"x":[1]}})", ""},
      {ArgType::json_value, R"({})", "command c missing required key v"},
  };
  for (const auto& c : cases) {
    const Param p = arg("v", c.type);
    auto outcome = check_argument("c", p, Json::parse(c.args));
    // Names the type and the arguments in a failure, as all rows share the same assertions.
    SCOPED_TRACE(std::string(arg_type_word(c.type)) + " " + c.args);
    if (*c.error == '\0') {
      EXPECT_TRUE(outcome.has_value()) << outcome.error();
    } else {
      ASSERT_FALSE(outcome.has_value());
      // The whole text is compared, because the page receives it as the reason its call failed.
      EXPECT_EQ(outcome.error(), std::string("invalid args `v` for command `c`: ") + c.error);
    }
  }
}

// Uses rows of the command table, because the reader of a record or an enumeration hangs on the
// row's own Param.
TEST(ArgumentDecoder, RecordsAndEnumerationsInTheirOwnersForms) {
  const CommandSpec* dialog = find_command("cmd_show_error_dialog");
  const CommandSpec* bind = find_command("cmd_save_bind");
  // Both rows are dereferenced below, so a missing one must end the test here.
  ASSERT_TRUE(dialog && bind);
  // Relies on the argument being the first parameter its row declares.
  const Param& code = dialog->params[0];
  // A variant without data is taken as a bare string and, in the next check, as an object whose
  // single key maps to null.
  EXPECT_TRUE(check_argument(dialog->name, code, Json::parse(R"({"code":"ProjectNotFound"})")));
  EXPECT_TRUE(check_argument(dialog->name, code, Json::parse(R"({"code":{"DiskFull":null}})")));
  auto refused = check_argument(dialog->name, code, Json::parse(R"({"code":"E1001"})"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with(
      "invalid args `code` for command `cmd_show_error_dialog`: unknown variant `E1001`"))
      << refused.error();
  // A record as an object or as the array of its fields in declaration order.
  const Param& b = bind->params[0];
  // In the array form the position decides: "b" is the id, "n" the name, then come the nodes, the
  // edges and the asset ids.
  for (const char* form : {R"({"bind":{"id":"b","name":"n","nodes":{},"edges":[],
                                   "primary_asset_ids":[]}})",
                           R"({"bind":["b","n",{},[],[]]})"}) {
    auto ok = check_argument(bind->name, b, Json::parse(form));
    EXPECT_TRUE(ok) << ok.error();
  }
  // Four fields are absent, and the error names only `name`, the first of them in declared order.
  auto missing = check_argument(bind->name, b, Json::parse(R"({"bind":{"id":"b"}})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `bind` for command `cmd_save_bind`: missing field `name`");
}

// The parameter is an optional text, which would accept an absent key, so the refusal can only
// come from the kind of payload.
TEST(ArgumentDecoder, ABytesPayloadIsRefusedForEveryArgument) {
  auto outcome = check_argument("greet", arg("name", ArgType::optional_text), BytesPayload{1, 2});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(),
            "invalid args `name` for command `greet`: command greet expected a value for key "
            "name but the IPC call used a bytes payload");
}

struct Recorder {
  std::vector<CommandReply> replies;
  ReplyFn fn() {
    return [this](CommandReply r) { replies.push_back(std::move(r)); };
  }
};

// Shared set-up of the dispatcher tests. The dispatcher is declared last because it refers to the
// pool and the registry; it is therefore built after them and destroyed before them.
struct Fixture {
  // Not const here, so a test can add a state after the dispatcher was built; the dispatcher reads
  // the same registry through its const pointer.
  std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
  runtime::TaskPool pool{4};
  // Two places in each lane, few enough for a third call to have to wait.
  Dispatcher dispatcher{states, pool, 2};
  int calls = 0;

  // Only for calls answered before handle() returns: the callback writes to a local variable,
  // which a later reply would find gone.
  CommandReply call(std::string name, std::variant<Json, BytesPayload> payload = Json::object()) {
    std::optional<CommandReply> out;
    const bool handled = dispatcher.handle({std::move(name), std::move(payload)}, {},
                                           [&](CommandReply r) { out = std::move(r); });
    EXPECT_TRUE(handled);
    EXPECT_TRUE(out.has_value()) << "a synchronous command replies before handle() returns";
    // Gives a failed call a recognisable error, so the caller's comparison still has a reply to
    // work with.
    return out.value_or(std::unexpected(std::string("no reply")));
  }
};

TEST(Dispatcher, OnlyExactNamesAreHandled) {
  Fixture f;
  // Covers different case, a trailing space, an unknown name, a name cut short and the empty
  // string.
  for (std::string name : {"GREET", "greet ", "Greet", "nope", "gree", ""}) {
    bool replied = false;
    EXPECT_FALSE(f.dispatcher.handle({name, Json::object()}, {}, [&](CommandReply) {
      replied = true;
    })) << name;
    // When handle() returns false the answer is left to the caller, so a reply from the dispatcher
    // as well would make two.
    EXPECT_FALSE(replied);
  }
  // The double space is intended: the name goes into the text as it came, with its trailing space.
  EXPECT_EQ(command_not_found("greet "), "Command greet  not found");
}

TEST(Dispatcher, TheFormatVersionIsAnsweredWhateverComesWithIt) {
  Fixture f;
  // The reply is sent before the payload is looked at, so an unknown key does no harm here, nor do
  // the raw bytes in the next check.
  EXPECT_EQ(f.call("cmd_get_supported_format_version", Json::parse(R"({"x":1})")), Json("0.1.0"));
  EXPECT_EQ(f.call("cmd_get_supported_format_version", BytesPayload{7}), Json("0.1.0"));
  EXPECT_FALSE(
      f.dispatcher.add("cmd_get_supported_format_version",
                       [](const CommandArgs&, CommandContext&) -> Result<Json> { return {}; }));
}

TEST(Dispatcher, ARowWithoutHandlerSaysItIsNotAvailable) {
  Fixture f;
  // The missing handler is noticed before run() is reached, so the empty arguments play no part in
  // the answer.
  EXPECT_EQ(f.call("import_txt_file"),
            CommandReply(std::unexpected(command_not_available("import_txt_file"))));
  EXPECT_EQ(command_not_available("import_txt_file"),
            "Command import_txt_file is not available in this version");
}

TEST(Dispatcher, HandlersJoinOnlyTableRowsOnceAndWithReadableTypes) {
  Fixture f;
  auto h = [](const CommandArgs&, CommandContext&) -> Result<Json> { return Json(); };
  EXPECT_TRUE(f.dispatcher.add("greet", h));
  // The second handler is refused although it is the same one; a row is filled once.
  EXPECT_FALSE(f.dispatcher.add("greet", h));
  EXPECT_FALSE(f.dispatcher.add("no_such_command", h));
  // A row whose argument is a record joins with that record's reader.
  EXPECT_TRUE(f.dispatcher.add("cmd_run_export", h));
}

// Walks one command through its rejections, repairing one cause at a time until the handler runs.
TEST(Dispatcher, TheFirstParameterInDeclaredOrderDecidesAndTheHandlerIsNotCalled) {
  Fixture f;
  struct Broker {};
  struct Machines {};
  // Counts its calls and reads the title again itself, since the dispatcher's check does not pass
  // the value on.
  auto counting = [&f](const CommandArgs& a, CommandContext& c) -> Result<Json> {
    ++f.calls;
    auto title = a.get<std::string>("title");
    if (!title) return fail(title.error());
    EXPECT_NE(c.shared_state<Broker>(), nullptr);
    return Json(*title);
  };
  ASSERT_TRUE(f.dispatcher.add("cmd_add_node", counting));
  // Both required texts missing: the first in order is named.
  f.dispatcher.bind_state<Machines>(StateKind::FsmManager);
  // Binding only says which type stands for the kind. No Broker is in the registry yet, so the
  // state still counts as missing.
  f.dispatcher.bind_state<Broker>(StateKind::BrokerState);
  ASSERT_TRUE(f.states->put(std::make_shared<Machines>(), "Machines"));
  // Sends one call and waits for its reply, which for this command may come from another thread.
  auto one = [&](const char* args) {
    std::optional<CommandReply> out;
    auto channel = runtime::OneShot<CommandReply>::make();
    // ReplyFn is a std::function and needs a callable that can be copied; the shared pointer
    // provides that for the sender.
    auto sender = std::make_shared<runtime::OneShotSender<CommandReply>>(std::move(channel.sender));
    EXPECT_TRUE(f.dispatcher.handle({"cmd_add_node", Json::parse(args)}, {},
                                    [sender](CommandReply r) { sender->send(std::move(r)); }));
    auto got = channel.receiver.recv();
    // If no reply arrives, the "lost" error makes the comparison fail with a readable text.
    return got ? *got : CommandReply(std::unexpected(std::string("lost")));
  };
  // Neither title nor nodeType is given, and title is named because the row declares it first.
  EXPECT_EQ(one("{}").error(),
            "invalid args `title` for command `cmd_add_node`: command cmd_add_node missing "
            "required key title");
  // With title present, the check moves on to the next required argument.
  EXPECT_EQ(one(R"({"title":"t"})").error(),
            "invalid args `nodeType` for command `cmd_add_node`: command cmd_add_node missing "
            "required key nodeType");
  // Optional texts: null and absent alike; a wrong kind is refused.
  EXPECT_EQ(one(R"({"title":"t","nodeType":"n","parentId":7})").error(),
            "invalid args `parentId` for command `cmd_add_node`: invalid type: integer `7`, "
            "expected a string");
  // Every argument fine, the broker missing: the state is named.
  EXPECT_EQ(one(R"({"title":"t","nodeType":"n","parentId":null})").error(),
            state_not_registered("brokerState", "cmd_add_node"));
  // All four calls so far were rejected before the handler.
  EXPECT_EQ(f.calls, 0);
  // The registry is asked anew on each call, so a state added now is found without binding it
  // again.
  ASSERT_TRUE(f.states->put(std::make_shared<Broker>(), "Broker"));
  // The undeclared key `extra` is ignored, and parentId may be left out altogether.
  EXPECT_EQ(one(R"({"title":"t","nodeType":"n","extra":[1]})"), Json("t"));
  EXPECT_EQ(f.calls, 1);
  // The registry keeps one state of a type and refuses a second.
  EXPECT_FALSE(f.states->put(std::make_shared<Broker>(), "Broker"));
}

TEST(Dispatcher, AHandlerThatThrowsRejectsItsCallOnly) {
  Fixture f;
  ASSERT_TRUE(f.dispatcher.add("greet", [](const CommandArgs&, CommandContext& c) -> Result<Json> {
    struct Unregistered {};
    // Throws, as the type was never registered; run() catches it and turns it into the rejection.
    c.state<Unregistered>();
    return Json();
  }));
  // The command appears twice because run() puts its own opening before the exception's text,
  // which names the command as well.
  EXPECT_EQ(f.call("greet", Json::parse(R"({"name":"x"})")).error(),
            "command `greet` failed: command `greet` asked for a state that is not registered");
}

// A handler that writes its reply's text hands the page that very text; the
// program's own callers read it back as the value. Values and rejections
// reach both as they always did, and a text that is not JSON is a rejection
// there, not a value made up.
TEST(Dispatcher, AWrittenReplyReachesThePageAsItsTextAndCallersAsItsValue) {
  Fixture f;
  // The name argument picks one of four answers: a value, a rejection, text that is broken JSON,
  // and otherwise valid text.
  ASSERT_TRUE(f.dispatcher.add_written(
      "greet", [](const CommandArgs& a, CommandContext&) -> Result<json::Reply> {
        const std::string name = a.get<std::string>("name").value_or("");
        if (name == "value") return Json{{"a", 1}};
        if (name == "refused") return fail("no greeting");
        if (name == "broken") return json::Reply::written("{\"a\":");
        return json::Reply::written(R"({"a":[1,2.5,null],"b":"\u00e9"})");
      }));
  // One call seen from both sides. A rejection is written with "rejected: " in front, so that
  // replies and errors fit the same column.
  struct Case {
    const char* name;
    bool written;         // the page gets the handler's own text
    const char* page;     // what the page receives, or its rejection
    const char* program;  // the value the program's callers read, or their rejection
  };
  const Case cases[] = {
      {"text", true, R"({"a":[1,2.5,null],"b":"\u00e9"})", R"({"a":[1,2.5,null],"b":"é"})"},
      {"value", false, R"({"a":1})", R"({"a":1})"},
      {"refused", false, "rejected: no greeting", "rejected: no greeting"},
      {"broken", true, "{\"a\":", "rejected: The reply's text is not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PageReply> page;
    ASSERT_TRUE(f.dispatcher.handle_for_page({"greet", Json{{"name", c.name}}}, {},
                                             [&](PageReply r) { page = std::move(r); }));
    ASSERT_TRUE(page);
    if (*page) {
      // Tells a reply kept as text from a value, which could look the same once written out.
      EXPECT_EQ((*page)->is_written(), c.written);
      EXPECT_EQ(std::move(**page).take_text(), c.page);
    } else {
      EXPECT_EQ("rejected: " + page->error(), c.page);
    }
    // Sends the same request through handle(), which reads written text back into a value.
    const CommandReply program = f.call("greet", Json{{"name", c.name}});
    const std::string got = program ? json::to_compact(*program) : "rejected: " + program.error();
    // Compares only the start, which leaves room for details after the message about text that is
    // not JSON.
    EXPECT_TRUE(got.starts_with(c.program)) << got;
  }
}

// Asynchronous commands run on the pool, at most two at once here; each call's
// handler waits for its own release, so the test decides the finishing order.
TEST(Dispatcher, AsynchronousCommandsAreBoundedAndReplyInCompletionOrder) {
  Fixture f;
  struct Machines {};
  // get_fsm_state declares this state, so without it the calls would be rejected and no handler
  // would start.
  f.dispatcher.bind_state<Machines>(StateKind::FsmManager);
  ASSERT_TRUE(f.states->put(std::make_shared<Machines>(), "Machines"));

  // Each handler sends its id here once it runs, so the test can wait for a start instead of
  // guessing at it.
  auto [started_tx, started_rx] = runtime::Channel<std::string>::unbounded();
  // One release per call, looked up by id, lets the test end the calls in an order of its
  // choosing.
  std::map<std::string, runtime::OneShotReceiver<bool>> releases;
  std::map<std::string, runtime::OneShotSender<bool>> release_senders;
  for (std::string id : {"a", "b", "c"}) {
    auto pair = runtime::OneShot<bool>::make();
    releases.emplace(id, std::move(pair.receiver));
    release_senders.emplace(id, std::move(pair.sender));
  }
  std::mutex releases_mutex;
  ASSERT_TRUE(
      f.dispatcher.add("get_fsm_state", [&](const CommandArgs& a, CommandContext&) -> Result<Json> {
        const std::string id = *a.get<std::string>("fsmId");
        runtime::OneShotReceiver<bool>* mine;
        {
          // Held for the lookup only. A handler that kept it while waiting for its release would
          // block the second handler from getting as far as reporting its start.
          std::lock_guard lock(releases_mutex);
          mine = &releases.at(id);
        }
        (void)started_tx.send(id);
        (void)mine->recv();
        // Echoing the id lets the test see which call a reply belongs to.
        return Json(id);
      }));
  ASSERT_TRUE(f.dispatcher.add("greet", [](const CommandArgs& a, CommandContext&) -> Result<Json> {
    return Json(*a.get<std::string>("name"));
  }));

  auto [done_tx, done_rx] = runtime::Channel<CommandReply>::unbounded();
  for (std::string id : {"a", "b", "c"}) {
    ASSERT_TRUE(f.dispatcher.handle(
        {"get_fsm_state", Json{{"fsmId", id}}}, {},
        [tx = done_tx](CommandReply r) mutable { (void)tx.send(std::move(r)); }));
  }
  // A set, because a and b start on separate threads and may report in either order. c was sent
  // third and cannot be among them with two places.
  std::set<std::string> first_two = {*started_rx.recv(), *started_rx.recv()};
  EXPECT_EQ(first_two, (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(f.dispatcher.running(), 2u);
  EXPECT_EQ(f.dispatcher.waiting(), 1u);
  // A synchronous call is answered at once while both are still running.
  EXPECT_EQ(f.call("greet", Json{{"name", "now"}}), Json("now"));

  // b is released before a although a was sent first, which separates completion order from
  // arrival order.
  release_senders.at("b").send(true);
  EXPECT_EQ(*done_rx.recv(), Json("b"));
  EXPECT_EQ(*started_rx.recv(), "c");  // b's place went to the waiting call
  release_senders.at("c").send(true);
  EXPECT_EQ(*done_rx.recv(), Json("c"));
  release_senders.at("a").send(true);
  EXPECT_EQ(*done_rx.recv(), Json("a"));
  // A place is given back only after its reply was sent, so the count is read after the shutdown,
  // not straight after the last reply.
  f.pool.shutdown();
  EXPECT_EQ(f.dispatcher.running(), 0u);
}

// Commands stalled on a reply (the broker behind a download, say) take none of
// the pool's workers: with a pool of one worker the dispatcher's own bound is
// what limits them, and the synchronous path and the pool's other tasks go on.
TEST(Dispatcher, StalledCommandsHoldNoWorkerAndTheDispatchersBoundBinds) {
  auto states = std::make_shared<StateRegistry>();
  // With a single worker, one stalled command sitting on it would be enough to stop the pool's
  // other task below.
  runtime::TaskPool pool{1};
  // Leaves the bound at kDefaultMaxAsync, which is 16.
  Dispatcher dispatcher{states, pool};
  struct Machines {};
  dispatcher.bind_state<Machines>(StateKind::FsmManager);
  ASSERT_TRUE(states->put(std::make_shared<Machines>(), "Machines"));
  auto [started_tx, started_rx] = runtime::Channel<int>::unbounded();
  auto [release_tx, release_rx] = runtime::Channel<bool>::unbounded();
  // All calls wait on one shared channel, so each message sent there lets one of them go on, no
  // matter which.
  ASSERT_TRUE(
      dispatcher.add("get_fsm_state", [&](const CommandArgs& a, CommandContext&) -> Result<Json> {
        (void)started_tx.send(1);
        (void)release_rx.recv();
        return Json(*a.get<std::string>("fsmId"));
      }));
  ASSERT_TRUE(dispatcher.add("greet", [](const CommandArgs& a, CommandContext&) -> Result<Json> {
    return Json(*a.get<std::string>("name"));
  }));

  auto [done_tx, done_rx] = runtime::Channel<CommandReply>::unbounded();
  auto stall = [&] {
    ASSERT_TRUE(dispatcher.handle({"get_fsm_state", Json{{"fsmId", "x"}}}, {},
                                  [tx = done_tx](CommandReply r) { (void)tx.send(std::move(r)); }));
  };
  for (std::size_t i = 0; i < kDefaultMaxAsync; ++i) stall();
  // Waits until all 16 handlers have reported. The time limit turns a command that does not start
  // into a failure instead of a hang.
  for (std::size_t i = 0; i < kDefaultMaxAsync; ++i) {
    ASSERT_TRUE(started_rx.recv_for(std::chrono::seconds(20))) << "only " << i << " started";
  }
  EXPECT_EQ(dispatcher.running(), kDefaultMaxAsync);
  // The seventeenth call finds no place and is the one counted as waiting.
  stall();
  EXPECT_EQ(dispatcher.waiting(), 1u);

  std::optional<CommandReply> greeting;
  ASSERT_TRUE(dispatcher.handle({"greet", Json{{"name", "now"}}}, {},
                                [&](CommandReply r) { greeting = std::move(r); }));
  EXPECT_EQ(greeting, CommandReply(Json("now")));
  // Needs the pool's only worker, so it finishes only if no stalled command holds it.
  auto pool_task = pool.spawn([] { return 7; });
  ASSERT_TRUE(pool_task.wait_for(std::chrono::seconds(20)));
  EXPECT_EQ(pool_task.get(), Result<int>(7));

  // Runs one step past the bound on purpose: 17 messages for the 16 running calls and the one that
  // waited.
  for (std::size_t i = 0; i <= kDefaultMaxAsync; ++i) (void)release_tx.send(true);
  for (std::size_t i = 0; i <= kDefaultMaxAsync; ++i) EXPECT_EQ(*done_rx.recv(), Json("x"));
  pool.shutdown();
  EXPECT_EQ(dispatcher.running(), 0u);
}

// However many picture downloads are stalled (a web server that never
// answers), every other asynchronous command starts at once; the downloads
// are bounded by places of their own.
TEST(Dispatcher, StalledDownloadsNeverKeepTheOtherCommandsWaiting) {
  Fixture f;  // two places
  struct Broker {};
  // The download command declares this state and would be rejected before its handler without it.
  f.dispatcher.bind_state<Broker>(StateKind::BrokerState);
  ASSERT_TRUE(f.states->put(std::make_shared<Broker>(), "Broker"));
  auto [release_tx, release_rx] = runtime::Channel<bool>::unbounded();
  // Stands for a download whose server does not answer; it stays in its place until the test
  // releases it.
  ASSERT_TRUE(f.dispatcher.add("cmd_internalize_asset", [&](const CommandArgs&, CommandContext&) {
    (void)release_rx.recv();
    return Result<Json>(Json("late"));
  }));
  ASSERT_TRUE(f.dispatcher.add("get_log_info", [](const CommandArgs&, CommandContext&) {
    return Result<Json>(Json("soon"));
  }));
  auto [done_tx, done_rx] = runtime::Channel<CommandReply>::unbounded();
  const auto send = [&](std::string name, Json args) {
    ASSERT_TRUE(
        f.dispatcher.handle({std::move(name), std::move(args)}, {},
                            [tx = done_tx](CommandReply r) { (void)tx.send(std::move(r)); }));
  };
  // Two of the five take both places of the network lane and three queue behind them.
  for (int i = 0; i < 5; ++i) send("cmd_internalize_asset", Json{{"assetId", "a"}});
  // Each reply is awaited before the next call is sent. If downloads shared their places with
  // these calls, the first one would already time out.
  for (int i = 0; i < 3; ++i) {
    send("get_log_info", Json::object());
    auto reply = done_rx.recv_for(std::chrono::seconds(20));
    ASSERT_TRUE(reply) << "a command waited behind the stalled downloads";
    EXPECT_EQ(*reply, CommandReply(Json("soon")));
  }
  EXPECT_EQ(f.dispatcher.waiting(), 3u);  // the downloads beyond their own two places
  // One release for each of the five, including the three that start only when an earlier one
  // ends.
  for (int i = 0; i < 5; ++i) (void)release_tx.send(true);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*done_rx.recv(), CommandReply(Json("late")));
  f.pool.shutdown();
  EXPECT_EQ(f.dispatcher.running(), 0u);
}

// A guard runs after the arguments are taken and before the handler, and its
// refusal is the call's.
TEST(Dispatcher, AGuardRefusesBeforeTheHandlerRuns) {
  Fixture f;
  ASSERT_TRUE(
      f.dispatcher.add("greet", [&f](const CommandArgs& a, CommandContext&) -> Result<Json> {
        ++f.calls;
        return Json(*a.get<std::string>("name"));
      }));
  // Captured by reference, so the test can open the guard later without adding another.
  bool open = false;
  ASSERT_TRUE(f.dispatcher.add_guard("greet", [&open](CommandContext&) -> Status {
    if (!open) return fail("closed");
    return {};
  }));
  // A guard needs a table row just as a handler does.
  EXPECT_FALSE(f.dispatcher.add_guard("no_such_command", [](CommandContext&) { return Status{}; }));
  // The guard is closed here too, yet the argument error is the one reported, so arguments are
  // checked first. find() giving 0 means the text begins with these words.
  EXPECT_EQ(f.call("greet", Json{{"name", 5}}).error().find("invalid args `name`"), 0u);
  EXPECT_EQ(f.call("greet", Json{{"name", "a"}}), CommandReply(std::unexpected("closed")));
  // Neither the bad argument nor the closed guard let the handler run.
  EXPECT_EQ(f.calls, 0);
  open = true;
  // The same request as before now passes, so the earlier refusal left nothing behind.
  EXPECT_EQ(f.call("greet", Json{{"name", "a"}}), CommandReply(Json("a")));
  EXPECT_EQ(f.calls, 1);
}

// The debugger window only looks: everything but its reads is refused by the
// window's label, before arguments, states or a missing handler are looked at.
TEST(Dispatcher, TheDebuggerWindowMayOnlyRead) {
  Fixture f;
  ASSERT_TRUE(
      f.dispatcher.add("greet", [&f](const CommandArgs& a, CommandContext&) -> Result<Json> {
        ++f.calls;
        return Json(*a.get<std::string>("name"));
      }));
  // Sends one request from a window with the given label. Waiting on the future works both for
  // commands that reply at once and for those that reply later.
  const auto from = [&f](std::string label, std::string name, Json args) {
    AppHandle app;
    app.window_label = std::move(label);
    // std::promise can only be moved, while the callback in a std::function must be copyable, so
    // the promise is shared.
    auto answer = std::make_shared<std::promise<CommandReply>>();
    auto future = answer->get_future();
    EXPECT_TRUE(f.dispatcher.handle({std::move(name), std::move(args)}, std::move(app),
                                    [answer](CommandReply r) { answer->set_value(std::move(r)); }));
    return future.get();
  };
  // The label has a suffix after "fsm-debug-"; the bare "fsm-debug" in the last row below is
  // treated as an ordinary window.
  const std::string debugger = "fsm-debug-1765852800000";
  struct Case {
    std::string label;
    std::string command;
    Json args;
    std::string error;  // empty: answered
  };
  // The greet row with the number 5 would give an argument error, and cmd_save_node_content has no
  // handler here; both get the debugger's refusal instead, which shows that this check comes
  // first.
  const std::vector<Case> cases = {
      {debugger, "greet", Json{{"name", "a"}},
       "The debugger window only reads: greet is refused there"},
      {debugger, "greet", Json{{"name", 5}},
       "The debugger window only reads: greet is refused there"},
      {debugger, "cmd_save_node_content", Json::object(),
       "The debugger window only reads: cmd_save_node_content is refused there"},
      {debugger, "cmd_open_project", Json{{"path", "/tmp/p"}},
       "The debugger window only reads: cmd_open_project is refused there"},
      // A read passes the window's check and meets the next one.
      {debugger, "get_system_definition", Json::object(),
       command_not_available("get_system_definition")},
      {"main", "greet", Json{{"name", "a"}}, ""},
      {"fsm-debug", "greet", Json{{"name", "a"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " " + c.command);
    const CommandReply reply = from(c.label, c.command, c.args);
    if (c.error.empty()) {
      EXPECT_EQ(reply, CommandReply(Json("a")));
    } else {
      EXPECT_EQ(reply, CommandReply(std::unexpected(c.error)));
    }
  }
  // Only the two rows from ordinary windows reached the handler.
  EXPECT_EQ(f.calls, 2);
  bool replied = false;
  // An unknown name is turned away before the window is considered, so it returns false without a
  // reply, as from any other window.
  EXPECT_FALSE(f.dispatcher.handle({"nope", Json::object()}, {.window_label = debugger},
                                   [&](CommandReply) { replied = true; }));
  EXPECT_FALSE(replied);
  for (std::string_view read : {"get_runtime_snapshot", "get_flow_logs", "log_batch"}) {
    EXPECT_TRUE(debugger_may_call(read)) << read;
  }
  // debugger_may_call() compares the name with its own list and does not consult the command
  // table, so these are refused simply because the list lacks them.
  for (std::string_view write :
       {"send_fsm_event", "cmd_save_config_file", "wr_push_key", "wr_push_keys"}) {
    EXPECT_FALSE(debugger_may_call(write)) << write;
  }
}

}  // namespace
}  // namespace vp::commands
