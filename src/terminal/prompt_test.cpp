/*
 * Runs prompts on scripted input and compares the whole transcript, the returned error and the
 * variable's final value. Ask is the shared path: it feeds the input through a pipe, collects what
 * the prompt writes and returns that with Resolve's error, while the caller's variable is changed
 * in place. Tables of cases cover single values, holders, choices and refusals, each giving its
 * lines of input and the result expected. The tests at the end call ReadLine directly with small
 * readers that run dry or fail.
 */
#include "terminal/prompt.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"
#include "terminal/color_state_test_support.hpp"
#include "terminal/input_errors.hpp"
#include "terminal/pipe_input_test_support.hpp"

namespace terminal {
namespace {

// What one prompt leaves behind: question, echoed answers and complaints in a single string, and
// the error from Resolve.
struct Outcome {
  std::string out;
  common::Error err;
};

// Every kind of variable a prompt fills, fresh for each case.
struct Vars {
  // These starting values are the defaults a question shows, so an untouched number appears as
  // "(0)" and the untouched flag as "[y/N]".
  bool b = false;
  int8_t i8 = 0;
  int16_t i16 = 0;
  int32_t i32 = 0;
  int64_t i64 = 0;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  float f32 = 0;
  double f64 = 0;
  std::string s;
  // Holds nothing until a case fills it, and an empty holder is refused as a destination.
  std::any any;
};

class PromptTest : public ::testing::Test {
 protected:
  // The prompt takes its texts from i18n::T, so translation is set up before each test.
  void SetUp() override { i18n::Init(); }

  // The pipe is no console, so each line read is echoed into the transcript. The whole input is
  // written before reading starts and must therefore fit in the pipe's buffer. After its last line
  // comes the end of input, so a prompt that asks once too often ends with an EOF error instead of
  // hanging.
  Outcome Ask(const std::vector<std::string>& choices, PromptOptions options,
              const std::string& input, const Destination& dest) {
    auto out = std::make_shared<common::StringWriter>();
    Prompt prompt("Q", choices, std::move(options), PipeInput::Of(input), out);
    common::Error err = prompt.Resolve(dest);
    return {out->Text(), err};
  }

  // Keeps colour codes out of the transcripts while the fixture lives; the colour test puts its
  // own state on top.
  ColorState colors_off_{false};
};

// The dest function gets the case's own Vars, sets a default if it needs one and returns the
// pointer to fill. The final value is compared as text, which lets one table hold every kind.
struct SingleCase {
  const char* name;
  std::function<Destination(Vars&)> dest;
  std::string input;
  std::string want_out;
  std::string want_value;
  PromptOptions options = {};
};

// The destination of one member of Vars.
template <auto Member>
Destination Of(Vars& v) {
  // The member's type selects the alternative of Destination, and with it the kind of answer the
  // prompt accepts.
  return &(v.*Member);
}

// The same after setting the member to `Value`, the default the prompt shows.
template <auto Member, auto Value>
Destination With(Vars& v) {
  v.*Member = Value;
  return &(v.*Member);
}

constexpr auto Flag = Of<&Vars::b>;
constexpr auto FlagTrue = With<&Vars::b, true>;
// A string literal cannot be a template argument, so With cannot set this default and the function
// is written out.
Destination Text(Vars& v) {
  v.s = "abc";
  return &v.s;
}

// The complaints carry the line feed that Complain appends, so they can be joined straight into a
// transcript.
const char* const kBoolComplaint = "Please enter 'y', 'n', 'yes' or 'no'.\n";
const char* const kNumberComplaint = "Please enter a valid number.\n";
const char* const kFloatComplaint = "Please enter a valid floating number.\n";

PromptOptions Required() {
  PromptOptions o;
  o.Required = true;
  return o;
}

// A refused line must be followed by its complaint and the same question again. The last line of
// each input has to be acceptable, since the loop below expects no error.
TEST_F(PromptTest, SingleValueTranscripts) {
  PromptOptions hide_default;
  hide_default.HideDefault = true;
  PromptOptions hide_input;
  hide_input.HideInput = true;
  PromptOptions validated;
  // Refuses only the text "bad", so a case can tell this check from the conversion that follows
  // it.
  validated.ValidateFunc = [](const std::string& a) {
    return a == "bad" ? common::Error("must not be bad") : common::Error();
  };

  // In "int8 too wide" 300 does not fit, so the number complaint and a second question follow;
  // -128, the lowest int8, is then stored. Signed kinds take "+5" but the unsigned one refuses it.
  // For float64 the two ends differ: 1e400 is refused, while 1e-400 is accepted as 0.
  const SingleCase cases[] = {
      // Flags.
      {"y", Flag, "y\n", "Q [y/N]> y\n", "true"},
      {"YES", Flag, "YES\n", "Q [y/N]> YES\n", "true"},
      {"Y", Flag, "Y\n", "Q [y/N]> Y\n", "true"},
      {"N", FlagTrue, "N\n", "Q [Y/n]> N\n", "false"},
      {"no", FlagTrue, "no\n", "Q [Y/n]> no\n", "false"},
      {"flag refusals", Flag, "ye\n1\ntrue\nn\n",
       std::string("Q [y/N]> ye\n") + kBoolComplaint + "Q [y/N]> 1\n" + kBoolComplaint +
           "Q [y/N]> true\n" + kBoolComplaint + "Q [y/N]> n\n",
       "false"},
      {"flag empty keeps default", FlagTrue, "\n", "Q [Y/n]> \n", "true"},
      {"flag required", FlagTrue, "\nn\n", "Q [y/n]> \nPlease enter value.\nQ [y/n]> n\n", "false",
       Required()},
      // Integers.
      {"int8 plus", Of<&Vars::i8>, "+5\n", "Q (0)> +5\n", "5"},
      {"int8 minus", Of<&Vars::i8>, "-5\n", "Q (0)> -5\n", "-5"},
      {"int8 too wide", Of<&Vars::i8>, "300\n-128\n",
       std::string("Q (0)> 300\n") + kNumberComplaint + "Q (0)> -128\n", "-128"},
      {"int16", Of<&Vars::i16>, "-32768\n", "Q (0)> -32768\n", "-32768"},
      {"int32 default", With<&Vars::i32, 42>, "\n", "Q (42)> \n", "42"},
      {"int64 not a float", Of<&Vars::i64>, "5.0\n+-5\n7\n",
       std::string("Q (0)> 5.0\n") + kNumberComplaint + "Q (0)> +-5\n" + kNumberComplaint +
           "Q (0)> 7\n",
       "7"},
      {"int64 beyond 64 bits", Of<&Vars::i64>, "9223372036854775808\n-9223372036854775808\n",
       std::string("Q (0)> 9223372036854775808\n") + kNumberComplaint +
           "Q (0)> -9223372036854775808\n",
       "-9223372036854775808"},
      {"uint8 no sign", Of<&Vars::u8>, "-5\n+5\n255\n",
       std::string("Q (0)> -5\n") + kNumberComplaint + "Q (0)> +5\n" + kNumberComplaint +
           "Q (0)> 255\n",
       "255"},
      {"uint16 too wide", Of<&Vars::u16>, "65536\n1\n",
       std::string("Q (0)> 65536\n") + kNumberComplaint + "Q (0)> 1\n", "1"},
      {"uint32", Of<&Vars::u32>, "4294967295\n", "Q (0)> 4294967295\n", "4294967295"},
      {"uint64 limits", Of<&Vars::u64>, "18446744073709551616\n18446744073709551615\n",
       std::string("Q (0)> 18446744073709551616\n") + kNumberComplaint +
           "Q (0)> 18446744073709551615\n",
       "18446744073709551615"},
      // Floating point.
      {"float64 exponent", Of<&Vars::f64>, "1e3\n", "Q (0)> 1e3\n", "1000"},
      {"float64 refusals", Of<&Vars::f64>, "abc\n0x1p3\n1e\n+nan\n1e400\n-.5\n",
       std::string("Q (0)> abc\n") + kFloatComplaint + "Q (0)> 0x1p3\n" + kFloatComplaint +
           "Q (0)> 1e\n" + kFloatComplaint + "Q (0)> +nan\n" + kFloatComplaint + "Q (0)> 1e400\n" +
           kFloatComplaint + "Q (0)> -.5\n",
       "-0.5"},
      {"float64 infinity", Of<&Vars::f64>, "-Infinity\n", "Q (0)> -Infinity\n", "-Inf"},
      {"float64 nan", Of<&Vars::f64>, "NaN\n", "Q (0)> NaN\n", "NaN"},
      {"float64 underflow is zero", Of<&Vars::f64>, "1e-400\n", "Q (0)> 1e-400\n", "0"},
      {"float64 default", With<&Vars::f64, 0.5>, "5.\n", "Q (0.5)> 5.\n", "5"},
      {"float32", Of<&Vars::f32>, "1e39\n0.1\n",
       std::string("Q (0)> 1e39\n") + kFloatComplaint + "Q (0)> 0.1\n", "0.1"},
      // Text.
      {"text", Text, "xyz\n", "Q (abc)> xyz\n", "xyz"},
      {"text empty keeps default", Text, "\n", "Q (abc)> \n", "abc"},
      {"text empty default", Of<&Vars::s>, "a\n", "Q ()> a\n", "a"},
      {"text trimmed", Text, " \t a b \r\n", "Q (abc)> a b\n", "a b"},
      {"text unicode blanks trimmed", Text, "\u3000x\u00a0\n", "Q (abc)> x\n", "x"},
      {"text utf-8 kept", Text, "Grüße 日本\n", "Q (abc)> Grüße 日本\n", "Grüße 日本"},
      {"text required", Text, "\nv\n", "Q> \nPlease enter value.\nQ> v\n", "v", Required()},
      {"hidden default", Text, "x\n", "Q> x\n", "x", hide_default},
      {"hidden input without console", Text, "  secret  \n", "Q (abc)> \n", "secret", hide_input},
      {"validated", Text, "bad\ngood\n", "Q (abc)> bad\nmust not be bad\nQ (abc)> good\n", "good",
       validated},
      {"validated before conversion", Of<&Vars::i32>, "bad\nx\n1\n",
       std::string("Q (0)> bad\nmust not be bad\nQ (0)> x\n") + kNumberComplaint + "Q (0)> 1\n",
       "1", validated},
      // Holders keep the kind of their value.
      {"holder int32",
       [](Vars& v) -> Destination {
         // The held type decides the conversion, so "x" draws the number complaint although the
         // destination itself is only a std::any.
         v.any = int32_t{7};
         return &v.any;
       },
       "x\n8\n", std::string("Q (7)> x\n") + kNumberComplaint + "Q (7)> 8\n", "8"},
      {"holder flag",
       [](Vars& v) -> Destination {
         // A held bool must ask like a plain flag, with the capital letter for its value.
         v.any = true;
         return &v.any;
       },
       "n\n", "Q [Y/n]> n\n", "false"},
      {"holder text",
       [](Vars& v) -> Destination {
         // The explicit std::string matters, because a bare literal would be held as a const
         // char*.
         v.any = std::string("d");
         return &v.any;
       },
       "e\n", "Q (d)> e\n", "e"},
      {"holder float32",
       [](Vars& v) -> Destination {
         // The f suffix makes the held value a float; without it the holder would contain a
         // double.
         v.any = 1.5f;
         return &v.any;
       },
       "abc\n2\n", std::string("Q (1.5)> abc\n") + kFloatComplaint + "Q (1.5)> 2\n", "2"},
  };
  for (const auto& c : cases) {
    // The destination points into this object, so it has to live until the value has been read
    // back.
    Vars vars;
    const Destination dest = c.dest(vars);
    const Outcome got = Ask({}, c.options, c.input, dest);
    EXPECT_FALSE(got.err) << c.name << ": " << got.err.Message();
    EXPECT_EQ(got.out, c.want_out) << c.name;
    // Reading back through the destination works for holders too, where it gives the held value.
    EXPECT_EQ(common::DefaultText(CurrentValue(dest)), c.want_value) << c.name;
  }
}

TEST_F(PromptTest, HolderKeepsItsKind) {
  std::any held = uint16_t{3};
  // The answer 9 must be stored as uint16_t again, not as int or as the typed text.
  ASSERT_FALSE(Ask({}, {}, "9\n", &held).err);
  // Stops the test on a changed type, since the any_cast below would throw then.
  ASSERT_EQ(held.type(), typeid(uint16_t));
  EXPECT_EQ(std::any_cast<uint16_t>(held), 9);
}

TEST_F(PromptTest, NoLoopReturnsTheInputError) {
  PromptOptions no_loop;
  no_loop.NoLoop = true;
  PromptOptions required_no_loop = Required();
  required_no_loop.NoLoop = true;
  struct Case {
    const char* name;
    std::function<Destination(Vars&)> dest;
    const char* input;
    InputError want;
    PromptOptions options;
  };
  // The flag case has an acceptable second line: a prompt that looped in spite of NoLoop would
  // take "y" and return no error.
  const Case cases[] = {
      {"flag", Flag, "maybe\ny\n", InputError::kNotBool, no_loop},
      {"integer", Of<&Vars::i32>, "x\n", InputError::kNotNumber, no_loop},
      {"float", Of<&Vars::f64>, "x\n", InputError::kNotFloatNumber, no_loop},
      {"empty", Text, "\n", InputError::kEmpty, required_no_loop},
  };
  for (const auto& c : cases) {
    Vars vars;
    const Destination dest = c.dest(vars);
    // Taken after dest has set its default, to show that a refused answer leaves the variable
    // unchanged.
    const std::string before = common::DefaultText(CurrentValue(dest));
    const Outcome got = Ask({}, c.options, c.input, dest);
    EXPECT_TRUE(IsInputError(got.err, c.want)) << c.name << ": " << got.err.Message();
    EXPECT_EQ(common::DefaultText(CurrentValue(dest)), before) << c.name;
    // Asked once, no complaint.
    EXPECT_EQ(got.out.find('\n'), got.out.size() - 1) << c.name;
  }
  std::string s;
  PromptOptions validated_no_loop = no_loop;
  // Refuses every answer, so the message must come back as the check gave it, without a prefix or
  // a translated complaint.
  validated_no_loop.ValidateFunc = [](const std::string&) { return common::Error("nope"); };
  EXPECT_EQ(Ask({}, validated_no_loop, "a\n", &s).err.Message(), "nope");
}

TEST_F(PromptTest, EndOfInput) {
  std::string s = "d";
  // A line cut off by the end of input is not used.
  Outcome got = Ask({}, {}, "abc", &s);
  // The prefix comes from ReadFailed and "EOF" from ReadLine.
  EXPECT_EQ(got.err.Message(), "Could not read from input: EOF");
  // The partial "abc" is not echoed, because ReadLine returns an empty value with its error; only
  // the line feed follows the mark.
  EXPECT_EQ(got.out, "Q (d)> \n");
  EXPECT_EQ(s, "d");

  bool b = true;
  // The default prompt loops, yet it must stop when input runs out: "maybe" is refused and the
  // second read finds no line.
  got = Ask({}, {}, "maybe\n", &b);
  EXPECT_EQ(got.err.Message(), "Could not read from input: EOF");
  EXPECT_EQ(got.out, std::string("Q [Y/n]> maybe\n") + kBoolComplaint + "Q [Y/n]> \n");
  EXPECT_TRUE(b);
}

TEST_F(PromptTest, DestinationErrorsBeforeAnythingIsShown) {
  struct Case {
    const char* name;
    Destination dest;
    std::vector<std::string> choices;
    const char* want;
  };
  std::any empty;
  // Where int64_t is long, as on 64-bit Linux, long long is a separate type, so this holder
  // matches none of the fixed-width kinds.
  std::any wrong_kind = 5LL;
  int32_t number = 0;
  // A single-value prompt accepts a holder of text, but a choices prompt takes only a plain
  // std::string.
  std::any text_holder = std::string("a");
  const Case cases[] = {
      {"null", static_cast<int32_t*>(nullptr), {}, "Q (invalid destination: nil)"},
      {"null holder", static_cast<std::any*>(nullptr), {}, "Q (invalid destination: nil)"},
      {"empty holder",
       &empty,
       {},
       "Q (invalid destination: pointer to an interface of an unknown type <nil>)"},
      {"holder of another kind",
       &wrong_kind,
       {},
       "Q (invalid destination: pointer to an interface of an unknown type long long)"},
      {"choices into a number", &number, {"a"}, "Q (unsupported destination type: *int32)"},
      {"choices into a holder",
       &text_holder,
       {"a"},
       "Q (unsupported destination type: *interface {})"},
      {"choices into null text",
       static_cast<std::string*>(nullptr),
       {"a"},
       "Q (invalid destination: nil)"},
  };
  for (const auto& c : cases) {
    // The line "1" is there to be read, so an error about the destination shows that the check
    // came before any answer was used.
    const Outcome got = Ask(c.choices, {}, "1\n", c.dest);
    EXPECT_EQ(got.err.Message(), c.want) << c.name;
    // Not even the question may appear, as it is built in full before the first write.
    EXPECT_EQ(got.out, "") << c.name;
  }
}

TEST_F(PromptTest, ChoicesTranscripts) {
  PromptOptions hide_default;
  hide_default.HideDefault = true;
  // With two choices every refusal gives this same text, whether the answer was no number, out of
  // range or empty.
  const std::string complaint = "Please enter a number between 1 to 2.\n";
  // The initial text is the variable's value before the prompt; its place among the choices is the
  // default shown in parentheses.
  struct Case {
    const char* name;
    std::vector<std::string> choices;
    std::string initial;
    std::string input;
    std::string want_out;
    std::string want_value;
    PromptOptions options = {};
  };
  // In "refusals" 0, 3 and -1 fall outside 1 to 2 and "x" is no number, so the full list appears
  // five times before 2 stores "b". In "no default" the text "z" is not in the list, which leaves
  // the parentheses empty. In "required" the default "a" is not offered, and an empty line draws
  // the number complaint.
  const Case cases[] = {
      {"default position", {"a", "b"}, "b", "1\n", "Q\n1. a\n2. b\nEnter a number (2)> 1\n", "a"},
      {"no default", {"a", "b"}, "z", "2\n", "Q\n1. a\n2. b\nEnter a number ()> 2\n", "b"},
      {"last equal entry is the default",
       {"x", "y", "x"},
       "x",
       "\n",
       "Q\n1. x\n2. y\n3. x\nEnter a number (3)> \n",
       "x"},
      {"hidden default",
       {"a", "b"},
       "b",
       "+1\n",
       "Q\n1. a\n2. b\nEnter a number> +1\n",
       "a",
       hide_default},
      {"refusals",
       {"a", "b"},
       "",
       "0\n3\nx\n-1\n2\n",
       "Q\n1. a\n2. b\nEnter a number ()> 0\n" + complaint +
           "Q\n1. a\n2. b\nEnter a number ()> 3\n" + complaint +
           "Q\n1. a\n2. b\nEnter a number ()> x\n" + complaint +
           "Q\n1. a\n2. b\nEnter a number ()> -1\n" + complaint +
           "Q\n1. a\n2. b\nEnter a number ()> 2\n",
       "b"},
      {"required",
       {"a", "b"},
       "a",
       "\n1\n",
       "Q\n1. a\n2. b\nEnter a number> \n" + complaint + "Q\n1. a\n2. b\nEnter a number> 1\n",
       "a",
       Required()},
  };
  for (const auto& c : cases) {
    // The cases are const, so the prompt fills a copy.
    std::string value = c.initial;
    const Outcome got = Ask(c.choices, c.options, c.input, &value);
    EXPECT_FALSE(got.err) << c.name << ": " << got.err.Message();
    EXPECT_EQ(got.out, c.want_out) << c.name;
    EXPECT_EQ(value, c.want_value) << c.name;
  }
}

TEST_F(PromptTest, ChoicesNoLoop) {
  PromptOptions no_loop;
  no_loop.NoLoop = true;
  PromptOptions required_no_loop = Required();
  required_no_loop.NoLoop = true;
  // Twenty nines exceed 64 bits, so the conversion itself fails and gives kNotNumber. The answer 3
  // converts but lies past the second entry, which gives kOutOfRange.
  const std::tuple<const char*, PromptOptions, InputError> cases[] = {
      {"x\n", no_loop, InputError::kNotNumber},
      {"99999999999999999999\n", no_loop, InputError::kNotNumber},
      {"3\n", no_loop, InputError::kOutOfRange},
      {"0\n", no_loop, InputError::kOutOfRange},
      {"\n", required_no_loop, InputError::kEmpty},
  };
  for (const auto& [input, options, want] : cases) {
    // This text is not among the choices, so a store by a refused answer would show.
    std::string value = "keep";
    const Outcome got = Ask({"a", "b"}, options, input, &value);
    EXPECT_TRUE(IsInputError(got.err, want)) << input << got.err.Message();
    EXPECT_EQ(value, "keep") << input;
  }
}

TEST_F(PromptTest, ColoursOfMarkAndComplaints) {
  ColorState on(true);
  bool b = false;
  const Outcome got = Ask({}, {}, "x\ny\n", &b);
  // The mark is bold cyan followed by a reset; complaints use bold red in the same way.
  const std::string mark = "\x1b[1;36m>\x1b[0m";
  // The space after the mark and the line feed after a complaint stand outside the colour codes,
  // because they are added once the text has been coloured.
  EXPECT_EQ(got.out, "Q [y/N]" + mark +
                         " x\n\x1b[1;31mPlease enter 'y', 'n', 'yes' or 'no'.\x1b[0m\n" +
                         "Q [y/N]" + mark + " y\n");
  std::string s;
  const Outcome chosen = Ask({"a", "b"}, {}, "5\n1\n", &s);
  EXPECT_EQ(chosen.out, "Q\n1. a\n2. b\nEnter a number ()" + mark +
                            " 5\n\x1b[1;31mPlease enter a number between 1 to 2.\x1b[0m\n" +
                            "Q\n1. a\n2. b\nEnter a number ()" + mark + " 1\n");
}

// Without its test for zero bytes ReadLine would loop on such a reader without end.
TEST(ReadLine, StopsAtAnEmptyRead) {
  // A reader that hands out no byte and no error is at its end: no line.
  struct Dry : common::Reader {
    common::Result<size_t> Read(char*, size_t) override { return {0, {}}; }
  } dry;
  const auto got = ReadLine(dry);
  EXPECT_EQ(got.Err.Message(), kEndOfInput);
  EXPECT_EQ(got.Value, "");
}

TEST(ReadLine, ReadErrorLosesTheLine) {
  struct Failing : common::Reader {
    std::string data = "ab";
    common::Result<size_t> Read(char* buf, size_t) override {
      // The third call fails, after "a" and "b" have been handed out, so ReadLine holds a partial
      // line that it must drop.
      if (data.empty()) return {0, common::Error("broken pipe")};
      buf[0] = data[0];
      data.erase(0, 1);
      return {1, {}};
    }
  } failing;
  const auto got = ReadLine(failing);
  EXPECT_EQ(got.Err.Message(), "broken pipe");
  EXPECT_EQ(got.Value, "");
}

}  // namespace
}  // namespace terminal
