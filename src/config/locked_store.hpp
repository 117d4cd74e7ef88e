// What the configuration stores share: a record loaded once, read under a
// shared lock and saved after each change.
#pragma once
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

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
        blank_(data_),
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

  /// A text field, its raw key and the value to store.
  struct RawField {
    std::string Data::*Field;
    const char* Key;
    std::string Value;
  };
  /// The fields an update sets, or why it sets none.
  using RawFields = common::Result<std::vector<RawField>>;

  /// Sets the text `field` and the raw key `key` as UpdateRaw does.
  common::Error WriteRaw(std::string Data::*field, const char* key, const std::string& value) {
    return WriteRaw({{field, key, value}});
  }

  /// Sets several text fields as UpdateRaw does, in one save, so that no
  /// reader and no cut save ever sees some of them changed without the others.
  /// The lock is waited for as long as it takes; a lock that cannot be had
  /// goes to the save handler, as a failed read or save does.
  common::Error WriteRaw(std::initializer_list<RawField> fields) {
    const std::vector<RawField> chosen(fields);
    common::Result<common::FileLock> file_lock = persistor_->Lock(std::chrono::milliseconds::max());
    if (file_lock.Err) return Saved(file_lock.Err);
    return UpdateLocked([&chosen](const Data&) { return RawFields{chosen, {}}; }, [] {});
  }

  /// Changes text fields of the file as it is now, not as it was first read:
  /// under the persistor's lock the file is read again, `choose` is handed
  /// that record and names the fields to set (none: nothing is saved), and
  /// only their raw keys change in the file read once more just before the
  /// save; every other key is saved as the file then holds it, so a change
  /// another process made meanwhile survives. The record
  /// read becomes the store's. An error of `choose` is returned and nothing
  /// is saved; a read or save that fails goes to the save handler too. A
  /// lock not had within `lock_wait`, or not at all, is returned only:
  /// nothing was read or changed. `settled` runs last, still under both
  /// locks, once `choose` gave no error and its fields, if any, are saved.
  ///
  /// `choose` and `settled` run under both locks and must not use this
  /// store; readers in other threads wait for them.
  template <typename F, typename G>
  common::Error UpdateRaw(F&& choose, std::chrono::milliseconds lock_wait, G&& settled) {
    // The file lock first, as always: a thread that holds it never waits
    // for one that holds only the in-process lock.
    common::Result<common::FileLock> file_lock = persistor_->Lock(lock_wait);
    if (file_lock.Err) return file_lock.Err;
    return UpdateLocked(choose, settled);
  }

 private:
  // UpdateRaw once the file lock is held.
  template <typename F, typename G>
  common::Error UpdateLocked(F&& choose, G&& settled) {
    // Held throughout, so that a full save of this process cannot land
    // between the read and the save and be undone by it.
    std::unique_lock lock(lock_);
    Data fresh = blank_;
    if (auto err = persistor_->Load(fresh)) return Saved(err);
    std::call_once(init_once_, [] {});
    RawFields fields = choose(std::as_const(fresh));
    common::Error saved;
    if (!fields.Err && !fields.Value.empty()) {
      // Read once more: the host takes no lock of ours, and `choose` may
      // have waited long enough for it to change the file.
      fresh = blank_;
      if (auto err = persistor_->Load(fresh)) return Saved(err);
      for (const RawField& f : fields.Value) {
        fresh.*(f.Field) = f.Value;
        fresh.Raw.Value[f.Key] = f.Value;
      }
      saved = persistor_->Save(fresh.Raw);
    }
    data_ = std::move(fresh);
    if (fields.Err) return fields.Err;
    if (saved) return Saved(saved);
    settled();
    return {};
  }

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
  // What a store starts from before anything is read: the base of a re-read.
  const Data blank_;
  std::shared_ptr<config::Persistor> persistor_;
  std::once_flag init_once_;
  std::shared_mutex lock_;
  ErrorHandler on_load_error_;
  ErrorHandler on_save_error_;
};

}  // namespace config
