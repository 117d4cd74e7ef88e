// Several threads on one store: the file stays valid and ends as one of the writes.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "config/memory_persistor.hpp"
#include "config/repository.hpp"
#include "config/store_test_support.hpp"

namespace config {
namespace {

using namespace config::testing;

class StoreConcurrencyTest : public TempDirTest {};

// Even threads write the locale, odd threads write both tokens, and every thread reads all three
// values after each write. A value outside the prepared sets would be a mix of two writes.
TEST_F(StoreConcurrencyTest, ReadersAndWritersOnOneRepository) {
  Errors errors;
  // The handler may run on any worker thread, and Errors has no lock of its own.
  std::mutex errors_lock;
  auto repo = NewCoreConfigFromPath(root_ + "/.nimbra/.cf/config.json",
                                    root_ + "/.nimbra/config.json", [&](const common::Error& err) {
                                      std::lock_guard lock(errors_lock);
                                      errors.Messages.push_back(err.Message());
                                    });
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  // The empty text is included because a thread may read a setting before its first write. Both
  // sets are complete before the threads start and are only read afterwards, so they need no lock;
  // each ends with 4 * 25 + 1 = 101 entries.
  std::set<std::string> locales = {""}, tokens = {""};
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRounds; ++i) {
      locales.insert(std::string("l") + std::to_string(t) + "_" + std::to_string(i));
      tokens.insert(std::string("bearer ") + std::to_string(t) + "_" + std::to_string(i));
    }
  }

  std::vector<std::thread> threads;
  std::atomic<int> torn{0};
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string n = std::to_string(t) + "_" + std::to_string(i);
        if (t % 2 == 0) {
          repo->SetLocale("l" + n);
        } else {
          repo->SetIAMToken("bearer " + n);
          repo->CFConfig()->SetUAAToken("bearer " + n);
        }
        if (!locales.count(repo->Locale()) || !tokens.count(repo->IAMToken()) ||
            !tokens.count(repo->CFConfig()->UAAToken())) {
          ++torn;
        }
      }
    });
  }
  // Joining first makes it correct to read `errors` below without the lock.
  for (auto& th : threads) th.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(errors.Messages.empty());
  for (const auto& path : {root_ + "/.nimbra/config.json", root_ + "/.nimbra/.cf/config.json"}) {
    NBConfigData nb;
    CFConfigData cf;
    const std::string text = ReadFile(path);
    if (path.ends_with(".cf/config.json")) {
      ASSERT_FALSE(cf.Unmarshal(text)) << text;
      // SetLocale writes to both files, so this one carries a locale too. Here any written value
      // will do, while the core file must match what the repository reports.
      EXPECT_TRUE(locales.count(cf.Locale));
      EXPECT_TRUE(tokens.count(cf.AccessToken));
    } else {
      ASSERT_FALSE(nb.Unmarshal(text)) << text;
      EXPECT_EQ(nb.Locale, repo->Locale());  // the file holds the last write
      EXPECT_EQ(nb.IAMToken, repo->IAMToken());
    }
  }
  // No temporary file left behind; the lock file of the token saves stays.
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "/.nimbra/.cf")) {
    left.insert(entry.path().filename());
  }
  EXPECT_EQ(left, (std::set<std::string>{"config.json", "config.json.lock"}));
}

TEST_F(StoreConcurrencyTest, ConcurrentFirstAccessesLoadOnce) {
  auto persistor = std::make_shared<config::MemoryPersistor>();
  persistor->Content = R"({"Locale":"pt_BR"})";
  NBConfigStore store(persistor, nullptr);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      if (store.Locale() != "pt_BR") ++wrong;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // Four threads race for the first read, yet the persistor is asked once and all of them see the
  // loaded value.
  EXPECT_EQ(persistor->Loads, 1);
}

}  // namespace
}  // namespace config
