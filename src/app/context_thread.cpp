/*
 * Gathers the embedded configuration, permission table and interface files into one AppContext,
 * and can run such a builder on a separate POSIX thread. The job lives on the caller's stack: the
 * thread reads the builder from it and writes the result back, and the join places that write
 * before the caller's read.
 */
#include "app/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "app/fatal.hpp"
#include "shell/webview/embedded_config.hpp"

namespace vp::app {

namespace {

struct ContextJob {
  const std::function<Result<AppContext>()>* make;
  std::optional<Result<AppContext>> result;
};

void* run_job(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "gen-app-context");
  // An exception that left the thread's start routine would terminate the process, so both
  // handlers turn it into a failed result that the caller can read after the join.
  try {
    job->result = (*job->make)();
  } catch (const std::exception& error) {
    job->result = fail(error.what());
  } catch (...) {
    job->result = fail("unknown error");
  }
  return nullptr;
}

}  // namespace

Result<AppContext> generate_context() {
  auto config = shell::webview::embedded_app_config();
  if (!config) return fail(std::move(config.error()));
  auto permissions = shell::webview::embedded_permissions();
  if (!permissions) return fail(std::move(permissions.error()));
  return AppContext{std::move(*config), std::move(*permissions), &shell::webview::embedded_ui()};
}

Result<AppContext> create_context_on_thread(const std::function<Result<AppContext>()>& make) {
  ContextJob job{&make, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, &run_job, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(started));
  }
  // The thread writes into `job`, a local of this frame, so the join must come before the result
  // is read and before the function returns.
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

void context_creation_failed(const std::string& error) {
  fatal("the generated application context failed during creation: " + error);
}

}  // namespace vp::app
