/*
 * Checks the terminal UI by what it returns and by the exact text it writes. The fixture's tests
 * give it a pipe that already holds the answers and a string writer for the output. Colour and
 * translation are process-wide state, so these tests set both explicitly before they compare
 * anything. The last test forks instead, because it needs the real standard output redirected into
 * a pipe.
 */
#include "terminal/ui.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "i18n/i18n.hpp"
#include "terminal/color_state_test_support.hpp"
#include "terminal/input_errors.hpp"
#include "terminal/pipe_input_test_support.hpp"

namespace terminal {
namespace {

class UITest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::Init(); }

  // A UI that reads `input` from a pipe and writes to `out`.
  StdUI With(const std::string& input) { return StdUI(PipeInput::Of(input), out); }

  // A UI made by With keeps the writer that is current at that moment. A test that wants fresh
  // output must therefore replace this pointer before it calls With.
  std::shared_ptr<common::StringWriter> out = std::make_shared<common::StringWriter>();
};

TEST_F(UITest, FailedWritesThreeLinesToOut) {
  ColorState on(true);
  // The message is a format even without arguments, so a %s with nothing to fill it shows up as
  // "%!s(MISSING)". An empty message still takes its own line, which gives two line ends after the
  // FAILED line.
  const std::pair<const char*, std::string> cases[] = {
      {"\b", "\x1b[1;31mFAILED\x1b[0m\n\b\n\n"},
      {"", "\x1b[1;31mFAILED\x1b[0m\n\n\n"},
      {"no %s here", "\x1b[1;31mFAILED\x1b[0m\nno %!s(MISSING) here\n\n"},
  };
  for (const auto& [message, want] : cases) {
    out = std::make_shared<common::StringWriter>();
    With("").Failed(message);
    EXPECT_EQ(out->Text(), want) << message;
  }
  out = std::make_shared<common::StringWriter>();
  With("").Failed("cluster %s: %d", {"c1", 3});
  EXPECT_EQ(out->Text(), "\x1b[1;31mFAILED\x1b[0m\ncluster c1: 3\n\n");
}

TEST_F(UITest, OkSayWarn) {
  {
    // The inner scope ends this state before `off` is set up below, so each one restores what it
    // found.
    ColorState on(true);
    auto ui = With("");
    ui.Ok();
    // The argument holds a "%" on purpose: a second round of formatting would read "%o" as a verb
    // and garble the line.
    ui.Warn("file %s left", {"50%off"});
    EXPECT_EQ(out->Text(), "\x1b[1;32mOK\x1b[0m\n\x1b[1;35mfile 50%off left\x1b[0m\n");
  }
  out = std::make_shared<common::StringWriter>();
  ColorState off(false);
  auto ui = With("");
  ui.Ok();
  ui.Say("100%%");
  ui.Say("%s and %d", {"a%b", 2});
  ui.Warn("w");
  EXPECT_EQ(out->Text(), "OK\n100%\na%b and 2\nw\n");
}

TEST_F(UITest, OkAndFailedAreTranslated) {
  ColorState off(false);
  i18n::SetT([](const std::string& id, const i18n::TemplateData&) {
    return id == "OK" ? std::string("Bien") : id == "FAILED" ? std::string("ÉCHEC") : id;
  });
  auto ui = With("");
  ui.Ok();
  ui.Failed("x");
  // Puts the default translation back before anything else runs, since SetT replaces it for the
  // whole process.
  i18n::Init();
  EXPECT_EQ(out->Text(), "Bien\nÉCHEC\nx\n\n");
}

// The blocks share one writer, so the check at the end covers the transcript of all six questions.
// It shows the answers read from the pipe, except for the password, whose line stays empty.
// Surrounding spaces are cut from text and password alike.
TEST_F(UITest, AskingShortcuts) {
  ColorState off(false);
  {
    auto ui = With("  bob \n");
    const auto got = ui.Ask("Name of %s", {"user"});
    EXPECT_FALSE(got.Err);
    EXPECT_EQ(got.Value, "bob");
  }
  {
    auto ui = With(" pw \n");
    const auto got = ui.AskForPassword("Password");
    EXPECT_EQ(got.Value, "pw");
  }
  {
    auto ui = With("y\n");
    EXPECT_TRUE(ui.Confirm("Sure?").Value);
  }
  {
    auto ui = With("\n");
    EXPECT_FALSE(ui.Confirm("Sure?").Value);
  }
  {
    auto ui = With("\n");
    EXPECT_TRUE(ui.ConfirmWithDefault(true, "Sure?").Value);
  }
  {
    // Shortcuts ask once.
    auto ui = With("maybe\ny\n");
    // The "y" on the second line would satisfy a prompt that asks again; the error and the single
    // "Sure?> maybe" in the transcript show that it is not used.
    const auto got = ui.ConfirmWithDefault(true, "Sure?");
    EXPECT_TRUE(IsInputError(got.Err, InputError::kNotBool));
  }
  EXPECT_EQ(out->Text(),
            "Name of user> bob\nPassword> \nSure?> y\nSure?> \nSure?> \nSure?> maybe\n");
}

TEST_F(UITest, AskAtEndOfInput) {
  ColorState off(false);
  auto ui = With("");
  const auto got = ui.Ask("Name");
  EXPECT_EQ(got.Err.Message(), "Could not read from input: EOF");
  EXPECT_EQ(got.Value, "");
}

TEST_F(UITest, SelectOne) {
  ColorState off(false);
  const std::vector<std::string> choices = {"a", "b", "a"};
  {
    // Two equal entries: the first one's index.
    auto ui = With("3\n");
    // The list is numbered from one but the result counts from zero. Answer 3 means the second
    // "a", and the lookup by text finds the one at index 0.
    const auto got = ui.SelectOne(choices, "Pick %d", {1});
    EXPECT_FALSE(got.Err);
    EXPECT_EQ(got.Value, 0);
    EXPECT_EQ(out->Text(), "Pick 1\n1. a\n2. b\n3. a\nEnter a number> 3\n");
  }
  {
    // It asks again until the answer fits.
    auto ui = With("9\n2\n");
    // 9 is outside the three choices, so the prompt goes on to the next line, where 2 selects
    // index 1.
    EXPECT_EQ(ui.SelectOne(choices, "Pick").Value, 1);
  }
  {
    auto ui = With("\n");
    const auto got = ui.SelectOne(choices, "Pick");
    EXPECT_FALSE(got.Err);
    EXPECT_EQ(got.Value, -1);
  }
  {
    auto ui = With("");
    // End of input gives the same -1 as the empty line above, and only the error tells the two
    // apart.
    const auto got = ui.SelectOne(choices, "Pick");
    EXPECT_TRUE(got.Err);
    EXPECT_EQ(got.Value, -1);
  }
}

TEST_F(UITest, PromptsAndTablesUseTheUIStreams) {
  ColorState off(false);
  // Both prompts read from this one pipe, so the first must take no more than its own line or the
  // second would miss its "2".
  auto ui = With("7\n2\n");
  int64_t n = 1;
  PromptOptions options;
  options.Required = true;
  EXPECT_FALSE(ui.Prompt("Count", options).Resolve(&n));
  std::string s;
  // Default options leave the default visible, hence the empty "()" in the transcript, which
  // SelectOne's prompt does not show.
  EXPECT_FALSE(ui.ChoicesPrompt("Pick", {"x", "y"}).Resolve(&s));
  auto table = ui.Table({"H1", "H2"});
  table->Add({"a", "b"});
  table->Print();
  EXPECT_EQ(n, 7);
  EXPECT_EQ(s, "y");
  EXPECT_EQ(ui.Writer(), out);
  EXPECT_EQ(out->Text(),
            "Count> 7\nPick\n1. x\n2. y\nEnter a number ()> 2\nH1   H2   \na    b   \n");
}

// Standard output as the host sees it through a pipe: what the program writes
// with stdio, what the UI writes and what another writer puts straight on the
// descriptor must arrive in the order they were written.
TEST(NewStdUI, KeepsOrderOnAPipeAndColoursWhenAsked) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Empties the stdio buffer before the fork; otherwise the child would inherit a copy of any
  // pending text and could write it into the pipe.
  std::fflush(stdout);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    // A pipe is not a terminal, so colour is asked for explicitly. Setting this in the child
    // leaves the parent's environment alone.
    setenv("NIMBRA_COLOR", "true", 1);
    i18n::Init();
    Init();
    std::printf("banner\n");
    auto ui = NewStdUI();
    ui->Say("say");
    const char script[] = "script\n";
    // Goes past both stdio and the UI; the size leaves out the terminating zero byte. Exit code 3
    // makes a failed write visible to the parent.
    if (write(STDOUT_FILENO, script, sizeof script - 1) < 0) _exit(3);
    ui->Ok();
    // _exit does not flush stdio, so a "banner" still in the buffer would be lost and the
    // comparison below would fail.
    _exit(0);
  }
  // The parent must drop its own write end, or the read loop would never see end of input after
  // the child exits.
  close(fds[1]);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, so the child cannot hang on a full pipe while the
  // parent waits for it.
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, "banner\nsay\nscript\n\x1b[1;32mOK\x1b[0m\n");
}

}  // namespace
}  // namespace terminal
