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

/// What every configuration store shares: the record, loaded once on first
/// use; reads under a shared lock; changes under the exclusive lock, each
/// followed by a save. A failed load goes to the load handler; a failed save
/// goes to the save handler and is returned to the caller as well.
template <typename Data>
class LockedStore {
 public:
  /// A store over `persistor`, starting from `data`, whose load and save
  /// failures both go to `on_error`; reads nothing.
  LockedStore(std::shared_ptr<config::Persistor> persistor, ErrorHandler on_error, Data data)
      : LockedStore(std::move(persistor), on_error, on_error, std::move(data)) {}
  /// A store with a handler for each kind of failure; either may be empty.
  LockedStore(std::shared_ptr<config::Persistor> persistor, ErrorHandler on_load_error,
              ErrorHandler on_save_error, Data data)
      : data_(std::move(data)),
        persistor_(std::move(persistor)),
        on_load_error_(std::move(on_load_error)),
        on_save_error_(std::move(on_save_error)) {}

  /// The result of `read` on the loaded record.
  template <typename F>
  auto Read(F&& read) {
    std::shared_lock lock(lock_);
    Init();
    return read(std::as_const(data_));
  }

  /// Applies `change` to the loaded record and saves the whole record; the
  /// change stays in memory when the save fails.
  template <typename F>
  common::Error WriteFull(F&& change) {
    std::unique_lock lock(lock_);
    Init();
    change(data_);
    return Saved(persistor_->Save(data_));
  }

  /// Sets the text `field` and the raw key `key`, then saves the raw object,
  /// which keeps every key of the file as last read or written.
  common::Error WriteRaw(std::string Data::*field, const char* key, const std::string& value) {
    std::unique_lock lock(lock_);
    Init();
    data_.*field = value;
    data_.raw.value[key] = value;
    return Saved(persistor_->Save(data_.raw));
  }

  /// A text field, its raw key and the value to store.
  struct RawField {
    std::string Data::*field;
    const char* key;
    std::string value;
  };

  /// Sets several text fields as above in one save, so that no reader and no
  /// cut save ever sees some of them changed without the others.
  common::Error WriteRaw(std::initializer_list<RawField> fields) {
    std::unique_lock lock(lock_);
    Init();
    for (const RawField& f : fields) {
      data_.*(f.field) = f.value;
      data_.raw.value[f.key] = f.value;
    }
    return Saved(persistor_->Save(data_.raw));
  }

 private:
  // Runs under whichever lock the first operation holds; concurrent first
  // accesses wait in call_once until the single load is done.
  void Init() {
    std::call_once(init_once_, [this] {
      if (auto err = persistor_->Load(data_); err && on_load_error_) on_load_error_(err);
    });
  }

  common::Error Saved(common::Error err) {
    if (err && on_save_error_) on_save_error_(err);
    return err;
  }

  Data data_;
  std::shared_ptr<config::Persistor> persistor_;
  std::once_flag init_once_;
  std::shared_mutex lock_;
  ErrorHandler on_load_error_;
  ErrorHandler on_save_error_;
};

}  // namespace config
