#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "common/rest/testing/recording_server.hpp"
#include "i18n/i18n.hpp"

namespace authentication {

// One recording server for the tests of a suite, the built transport, and
// the English catalogue so that error texts are filled in.
class TokenServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    i18n::Init();
    rest_testing::UseBuiltTransport();
    server_ = std::make_unique<rest_testing::RecordingServer>();
  }
  static void TearDownTestSuite() { server_.reset(); }

  static inline std::unique_ptr<rest_testing::RecordingServer> server_;
};

}  // namespace authentication
