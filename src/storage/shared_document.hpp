#pragma once
// A document handed to a node save without a copy. The save keeps the content
// it was given to compare the next save with, and a caller that keeps the same
// document too (the save command remembers what it converted) shares it rather
// than copying a chapter's tree for every save. A plain Json converts to one.

#include <memory>
#include <utility>

#include "base/json.hpp"

namespace vp::storage {

class SharedDocument {
 public:
  SharedDocument() : SharedDocument(Json()) {}
  SharedDocument(Json value)  // NOLINT(google-explicit-constructor): a Json is a document
      : value_(std::make_shared<const Json>(std::move(value))) {}
  SharedDocument(std::shared_ptr<const Json> value)  // NOLINT(google-explicit-constructor)
      : value_(value ? std::move(value) : std::make_shared<const Json>()) {}

  const Json& operator*() const { return *value_; }
  const Json* operator->() const { return value_.get(); }
  const std::shared_ptr<const Json>& shared() const { return value_; }

 private:
  std::shared_ptr<const Json> value_;  // never null
};

}  // namespace vp::storage
