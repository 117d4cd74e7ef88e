#include "plugin/plugin.hpp"

#include <nlohmann/json.hpp>

#include "common/format.hpp"
#include "common/json_write.hpp"

namespace plugin {
namespace {

using Json = nlohmann::ordered_json;

// Blanks as Go's strings.TrimSpace sees them in ASCII.
std::string TrimSpace(const std::string& s) {
  const char* kSpace = " \t\n\v\f\r";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

Json VersionJson(const VersionType& v) {
  Json j = Json::object();
  j["Major"] = v.Major;
  j["Minor"] = v.Minor;
  j["Build"] = v.Build;
  return j;
}

Json FlagJson(const Flag& f) {
  Json j = Json::object();
  j["Name"] = f.Name;
  j["Description"] = f.Description;
  j["HasValue"] = f.HasValue;
  j["Hidden"] = f.Hidden;
  return j;
}

template <typename T, typename F>
Json ListJson(const std::optional<std::vector<T>>& list, F item) {
  if (!list) return nullptr;
  Json j = Json::array();
  for (const auto& element : *list) j.push_back(item(element));
  return j;
}

Json CommandJson(const Command& c) {
  Json j = Json::object();
  j["Namespace"] = c.Namespace;
  j["Name"] = c.Name;
  j["Alias"] = c.Alias;
  j["Description"] = c.Description;
  j["Usage"] = c.Usage;
  j["Flags"] = ListJson(c.Flags, FlagJson);
  j["Hidden"] = c.Hidden;
  return j;
}

Json NamespaceJson(const Namespace& n) {
  Json j = Json::object();
  j["Name"] = n.Name;
  j["Description"] = n.Description;
  return j;
}

}  // namespace

std::string VersionType::String() const {
  return common::Sprintf("%d.%d.%d", {Major, Minor, Build});
}

std::string Command::FullName() const { return TrimSpace(Namespace + " " + Name); }

std::vector<std::string> Command::FullNames() const {
  std::vector<std::string> names{FullName()};
  if (!Alias.empty()) names.push_back(TrimSpace(Namespace + " " + Alias));
  return names;
}

std::string Namespace::ParentName() const {
  const size_t blank = Name.rfind(' ');
  return blank == std::string::npos ? std::string() : Name.substr(0, blank);
}

common::Error MarshalMetadata(const PluginMetadata& metadata, std::string* out) {
  Json j = Json::object();
  j["Name"] = metadata.Name;
  j["Version"] = VersionJson(metadata.Version);
  j["MinCliVersion"] = VersionJson(metadata.MinCliVersion);
  j["Namespaces"] = ListJson(metadata.Namespaces, NamespaceJson);
  j["Commands"] = ListJson(metadata.Commands, CommandJson);
  j["SDKVersion"] = VersionJson(metadata.SDKVersion);
  out->clear();
  return json_write::Write(j, json_write::Options{}, out);
}

}  // namespace plugin
