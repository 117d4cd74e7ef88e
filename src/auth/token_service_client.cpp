/*
 * Starts from the REST layer's usual client and replaces its deadline and its answer limit.
 */
#include "auth/token_service_client.hpp"

#include <chrono>

namespace auth {

common::rest::Client NewTokenServiceClient() {
  common::rest::Client client = common::rest::NewClient();
  client.Deadline = std::chrono::seconds(kTokenRequestDeadlineSeconds);
  client.AnswerLimit = kTokenAnswerLimit;
  return client;
}

}  // namespace auth
