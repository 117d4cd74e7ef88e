/*
 * Saves one variable on construction and puts it back on destruction, both through a helper in
 * which nullopt means unset.
 */
#include "common/testing/scoped_env.hpp"

#include <stdlib.h>

namespace common::testing {
namespace {

void Put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before Put, which may invalidate the pointer from getenv.
  if (const char* old = getenv(name_.c_str())) old_ = old;
  Put(name_, value);
}

ScopedEnv::~ScopedEnv() { Put(name_, old_); }

void ScopedEnv::Set(const std::optional<std::string>& value) { Put(name_, value); }

}  // namespace common::testing
