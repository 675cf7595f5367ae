#pragma once
// Where each family's handlers join the dispatcher. The application shell
// creates the dispatcher, binds the state kinds and registers the handlers
// once, before the page's first call; rows whose subsystem has not landed stay
// without a handler and answer that they are not available.

#include <filesystem>
#include <functional>

#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "storage/https_download.hpp"

namespace vp::commands {

// Binds every state kind whose component exists to the registry type that
// holds it: BrokerState, FsmManager, LogManager, ExtensionRunner, the extension
// registry, ProjectLockManager, AppIoLocks and the WritingRhythmManager.
void bind_landed_states(Dispatcher& dispatcher);

// Where the temporary folder is (the system's, normally; tests give their own).
using TempFolderFn = std::function<Result<std::filesystem::path>()>;

// The handlers of logging, project model, storage and integrity, workflow,
// document, assets, the writing-rhythm, background and statistics commands
// and of this layer. `web_assets` bounds and trusts the downloads of web
// assets.
Status register_landed_commands(Dispatcher& dispatcher, TempFolderFn temp_folder = {},
                                storage::DownloadSettings web_assets = {});

}  // namespace vp::commands
