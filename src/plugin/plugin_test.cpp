/*
 * Pins down how namespace and command names are put together and the exact JSON text of plug-in
 * metadata. The JSON cases compare literal text, so a change in field order, spacing, null
 * handling or escaping fails here.
 */
#include "plugin/plugin.hpp"

#include <gtest/gtest.h>

namespace plugin {
namespace {

// The parent is the text before the last space: "a b c" gives "a b", and a name without a space
// gives an empty parent. "trailing " gives "trailing", so the name is not trimmed first.
TEST(PluginNamespaceTest, ParentName) {
  const struct {
    const char* name;
    const char* parent;
  } cases[] = {
      {"corvane", ""}, {"corvane db", "corvane"}, {"a b c", "a b"},
      {"", ""},        {"trailing ", "trailing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((Namespace{c.name, ""}).ParentName(), c.parent) << c.name;
  }
}

// The full name comes first and the alias form follows only when an alias is set. Outer white
// space is dropped: " corvane" and "x\t" join to "corvane x".
TEST(PluginCommandTest, FullNames) {
  Command with_alias;
  with_alias.Namespace = "corvane";
  with_alias.Name = "user-list";
  with_alias.Alias = "ul";
  EXPECT_EQ(with_alias.FullName(), "corvane user-list");
  EXPECT_EQ(with_alias.FullNames(), (std::vector<std::string>{"corvane user-list", "corvane ul"}));

  Command bare;
  bare.Name = "user-list";
  EXPECT_EQ(bare.FullName(), "user-list");
  EXPECT_EQ(bare.FullNames(), (std::vector<std::string>{"user-list"}));

  // The texts are built before they are assigned: GCC 12 at -O3 takes the
  // assignment of a short literal here for a read of uninitialised bytes.
  Command padded;
  padded.Namespace = std::string(" corvane");
  padded.Name = std::string("x\t");
  EXPECT_EQ(padded.FullName(), "corvane x");
}

std::string Marshal(const PluginMetadata& m) { return MarshalMetadata(m); }

TEST(PluginMetadataJsonTest, AbsentListsAreNullAndEmptyListsAreArrays) {
  PluginMetadata absent;
  EXPECT_EQ(Marshal(absent),
            R"({"Name":"","Version":{"Major":0,"Minor":0,"Build":0},)"
            R"("MinCliVersion":{"Major":0,"Minor":0,"Build":0},"Namespaces":null,"Commands":null,)"
            R"("SDKVersion":{"Major":0,"Minor":0,"Build":0}})");

  PluginMetadata empty;
  empty.Namespaces.emplace();
  empty.Commands.emplace();
  Command no_flags;
  Command empty_flags;
  empty_flags.Flags.emplace();
  // The order matters to the searches below: the first command's object is followed by a comma,
  // the second's by the bracket that closes the list.
  empty.Commands->push_back(no_flags);
  empty.Commands->push_back(empty_flags);
  const std::string out = Marshal(empty);
  EXPECT_NE(out.find(R"("Namespaces":[],)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("Usage":"","Flags":null,"Hidden":false},)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("Usage":"","Flags":[],"Hidden":false}])"), std::string::npos) << out;
}

TEST(PluginMetadataJsonTest, EveryFieldInDeclaredOrder) {
  PluginMetadata m;
  // Each version part below has its own number, so swapped parts or versions would show in the
  // text.
  m.Name = "p";
  m.Version = {1, 2, 3};
  m.MinCliVersion = {4, 5, 6};
  m.Namespaces = std::vector<Namespace>{{"ns", "d"}};
  // Filled by position, so this line depends on the order in which Command and Flag declare their
  // fields.
  Command c{"ns", "cmd", "c", "desc", "use", std::vector<Flag>{{"f", "fd", true, true}}, true};
  m.Commands = std::vector<Command>{c};
  m.SDKVersion = {7, 8, 9};
  EXPECT_EQ(
      Marshal(m),
      R"({"Name":"p","Version":{"Major":1,"Minor":2,"Build":3},)"
      R"("MinCliVersion":{"Major":4,"Minor":5,"Build":6},)"
      R"("Namespaces":[{"Name":"ns","Description":"d"}],)"
      R"("Commands":[{"Namespace":"ns","Name":"cmd","Alias":"c","Description":"desc",)"
      R"("Usage":"use","Flags":[{"Name":"f","Description":"fd","HasValue":true,"Hidden":true}],)"
      R"("Hidden":true}],"SDKVersion":{"Major":7,"Minor":8,"Build":9}})");
}

TEST(PluginMetadataJsonTest, EscapesTexts) {
  PluginMetadata m;
  m.Name = std::string("a<b>&\"\\\n\r\t\x01\x1f \xe2\x80\xa8\xe2\x80\xa9 \xc3\xa9");
  const std::string out = Marshal(m);
  EXPECT_EQ(out.substr(0, out.find(",\"Version\"")),
            R"({"Name":"a\u003cb\u003e\u0026\"\\\n\r\t\u0001\u001f \u2028\u2029 )"
            "\xc3\xa9\"");
}

}  // namespace
}  // namespace plugin
