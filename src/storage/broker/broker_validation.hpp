#pragma once
// The validation operations sent to the broker: each becomes its broker
// request (integrity_requests.hpp) and the caller waits for the answer, so the
// work runs on the broker task in queue order, never beside another request's
// file work. `State` is the broker queue's sending end, BrokerState.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "storage/broker/integrity_requests.hpp"
#include "storage/validation.hpp"

namespace vp::storage {

template <class State>
class BrokerValidation final : public ValidationBackend {
 public:
  explicit BrokerValidation(State state) : state_(std::move(state)) {}

  Result<RepairReport> check_project_data(std::optional<std::filesystem::path> path,
                                          DataCheckScope scope) const override {
    return state_.call(
        broker_requests::CheckProjectData{.path = std::move(path), .scope = scope, .reply = {}});
  }
  Result<RepairReport> repair_project_data(
      std::optional<std::filesystem::path> path) const override {
    return state_.call(broker_requests::RepairProjectData{.path = std::move(path), .reply = {}});
  }
  Result<std::optional<project::MigrationCheck>> check_migration_needed(
      std::optional<std::filesystem::path> path) const override {
    return state_.call(broker_requests::CheckMigrationNeeded{.path = std::move(path), .reply = {}});
  }
  Result<project::MigrationReport> migrate_project(
      std::optional<std::filesystem::path> path) const override {
    return state_.call(broker_requests::MigrateProject{.path = std::move(path), .reply = {}});
  }
  Result<RepairReport> check_node_data(std::optional<std::filesystem::path> path,
                                       std::string node_id, bool dry_run) const override {
    return state_.call(broker_requests::CheckNodeData{
        .node_id = std::move(node_id), .dry_run = dry_run, .path = std::move(path), .reply = {}});
  }

 private:
  State state_;
};

}  // namespace vp::storage
