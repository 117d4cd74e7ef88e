// Test support for the token services: a recording server for a suite and the
// checks of a token form.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "auth/errors.hpp"
#include "auth/token.hpp"
#include "common/rest/error_response.hpp"
#include "common/rest/testing/recording_server.hpp"
#include "i18n/i18n.hpp"

namespace auth {

// One recording server for the tests of a suite, and
// the English catalogue so that error texts are filled in.
class TokenServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    i18n::Init();
    server_ = std::make_unique<common::rest::testing::RecordingServer>();
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Checks that `got` is a form POST to `target` with `authorization`
  // asking for JSON, with exactly `body`.
  static void ExpectTokenForm(const common::rest::testing::Received& got, const std::string& target,
                              const std::string& authorization, const std::string& body,
                              const std::string& name) {
    EXPECT_EQ(got.Method, "POST") << name;
    EXPECT_EQ(got.Target, target) << name;
    EXPECT_EQ(got.Header("Authorization"), authorization) << name;
    EXPECT_EQ(got.Header("Content-Type"), "application/x-www-form-urlencoded") << name;
    EXPECT_EQ(got.Header("Accept"), "application/json") << name;
    EXPECT_EQ(got.Body, body) << name;
  }

  // Which of the token service's errors a failure is.
  enum Kind { kInvalidToken, kServer, kErrorResponse, kOther };

  // Checks that a failed call gave an empty token and an error of `kind`
  // whose text is `text` (any text when empty).
  static void ExpectFailure(const common::Result<Token>& r, Kind kind, const std::string& text,
                            const std::string& name) {
    ASSERT_TRUE(r.Err) << name;
    EXPECT_EQ(r.Value, Token{}) << name;
    EXPECT_EQ(r.Err.As<InvalidTokenError>() != nullptr, kind == kInvalidToken) << name;
    EXPECT_EQ(r.Err.As<ServerError>() != nullptr, kind == kServer) << name;
    EXPECT_EQ(r.Err.As<common::rest::ErrorResponse>() != nullptr, kind == kErrorResponse) << name;
    if (!text.empty()) {
      EXPECT_EQ(r.Err.Message(), text) << name;
    }
  }

  static inline std::unique_ptr<common::rest::testing::RecordingServer> server_;
};

}  // namespace auth
