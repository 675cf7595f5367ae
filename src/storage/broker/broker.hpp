#pragma once
// The broker: the one task that does the file work of the open project. It
// takes one request at a time from the broker queue, carries it out to the
// end, answers it, and only then takes the next, so the file work of two
// requests never overlaps and every request sent earlier has been carried out.
//
// It owns its current set of stores and its record of the open folder. Opening
// and creating a project build a new set over the folder and install it only
// when the request succeeds; closing installs a set without a path.
//
//   BrokerQueue queue = make_broker_queue();
//   BrokerTask task(std::move(queue.receiver), create_project_stores(), options);
//   registry.put(queue.state);            // what commands send through

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "project/project_layout.hpp"
#include "runtime/channel.hpp"
#include "storage/broker/broker_request.hpp"
#include "storage/import_resources.hpp"
#include "storage/project_asset_records.hpp"
#include "storage/stores.hpp"

namespace vp::storage {

struct BrokerOptions {
  // New ids (metadata, main bind) and the clock for the times written.
  project::ProjectIdentitySource ids = project::default_identity_source();
  ImportSettings import;
  // Record files and capability catalogue for the import into resources: the
  // project's own unless a test puts another in (null means the project's own).
  std::shared_ptr<const AssetRecordAccess> asset_records = project_asset_record_access();
};

// Serves requests until the queue is closed (every sender gone) or `stop` is
// triggered between requests. Leaving drops the receiving end, so requests
// still queued are discarded and their senders see "channel closed".
void run_broker(runtime::Receiver<BrokerRequest> requests, ProjectStores stores,
                BrokerOptions options = {}, std::stop_token stop = {});

// run_broker on a thread of its own, for the life of the object.
class BrokerTask {
 public:
  BrokerTask(runtime::Receiver<BrokerRequest> requests, ProjectStores stores,
             BrokerOptions options = {});
  BrokerTask(const BrokerTask&) = delete;
  BrokerTask& operator=(const BrokerTask&) = delete;
  ~BrokerTask() { stop(); }

  // Lets the request being served finish, then ends the task and waits for it.
  void stop();

 private:
  std::jthread thread_;
};

}  // namespace vp::storage
