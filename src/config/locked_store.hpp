#pragma once
#include <initializer_list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "config/error_handler.hpp"
#include "config/persistor.hpp"

namespace config {

/// What the two configuration stores share: the record, loaded once on first
/// use; reads under a shared lock; changes under the exclusive lock, each
/// followed by a save. Failures go to the error handler, never to the caller.
template <typename Data>
class LockedStore {
 public:
  /// A store over `persistor`, starting from `data`; reads nothing.
  LockedStore(std::shared_ptr<config::Persistor> persistor, ErrorHandler on_error, Data data)
      : data_(std::move(data)), persistor_(std::move(persistor)), on_error_(std::move(on_error)) {}

  /// The result of `read` on the loaded record.
  template <typename F>
  auto Read(F&& read) {
    std::shared_lock lock(lock_);
    init();
    return read(std::as_const(data_));
  }

  /// Applies `change` to the loaded record and saves the whole record.
  template <typename F>
  void WriteFull(F&& change) {
    std::unique_lock lock(lock_);
    init();
    change(data_);
    report(persistor_->Save(data_));
  }

  /// Sets the text `field` and the raw key `key`, then saves the raw object,
  /// which keeps every key of the file as last read or written.
  void WriteRaw(std::string Data::*field, const char* key, const std::string& value) {
    std::unique_lock lock(lock_);
    init();
    data_.*field = value;
    data_.raw.value[key] = value;
    report(persistor_->Save(data_.raw));
  }

  /// A text field, its raw key and the value to store.
  struct RawField {
    std::string Data::*field;
    const char* key;
    std::string value;
  };

  /// Sets several text fields as above in one save, so that no reader and no
  /// cut save ever sees some of them changed without the others.
  void WriteRaw(std::initializer_list<RawField> fields) {
    std::unique_lock lock(lock_);
    init();
    for (const RawField& f : fields) {
      data_.*(f.field) = f.value;
      data_.raw.value[f.key] = f.value;
    }
    report(persistor_->Save(data_.raw));
  }

 private:
  // Runs under whichever lock the first operation holds; concurrent first
  // accesses wait in call_once until the single load is done.
  void init() {
    std::call_once(init_once_, [this] { report(persistor_->Load(data_)); });
  }

  void report(const common::Error& err) {
    if (err && on_error_) on_error_(err);
  }

  Data data_;
  std::shared_ptr<config::Persistor> persistor_;
  std::once_flag init_once_;
  std::shared_mutex lock_;
  ErrorHandler on_error_;
};

}  // namespace config
