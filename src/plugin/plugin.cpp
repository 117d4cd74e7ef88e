/*
 * Builds the metadata JSON by appending to a single string, and derives the full names of commands
 * and the parents of namespaces. MarshalMetadata drives a DocumentWriter through helpers for
 * versions, lists, flags, commands and namespaces, and the order of these calls is the order of
 * fields in the document. The writer handles commas and string values but does not check nesting,
 * so each opening call needs its matching close.
 */
#include "plugin/plugin.hpp"

#include "common/json_write.hpp"
#include "common/strings.hpp"

namespace plugin {
namespace {

// The document is written field by field: it is the whole answer of a
// metadata request, which must cost next to nothing.
class DocumentWriter {
 public:
  // The writer keeps a reference to the string, which must outlive it.
  explicit DocumentWriter(std::string* out) : out_(*out) {}

  void Open() {
    out_ += '{';
    first_ = true;
  }
  void Close() {
    out_ += '}';
    first_ = false;
  }
  void OpenList() {
    out_ += '[';
    first_ = true;
  }
  void CloseList() {
    out_ += ']';
    first_ = false;
  }

  void Key(const char* key) {
    Separate();
    common::AppendString(out_, key);
    out_ += ':';
    first_ = true;
  }
  void Text(const char* key, const std::string& value) {
    Key(key);
    common::AppendString(out_, value);
    first_ = false;
  }
  void Number(const char* key, int64_t value) {
    Key(key);
    out_ += std::to_string(value);
    first_ = false;
  }
  void Bool(const char* key, bool value) {
    Key(key);
    out_ += value ? "true" : "false";
    first_ = false;
  }
  void Null() {
    out_ += "null";
    first_ = false;
  }
  // Before an element of a list.
  void Element() {
    Separate();
    first_ = true;
  }

 private:
  // In {"Major":1,"Minor":2} the first key follows Open and gets no comma; Number then clears
  // `first_`, so the second key gets one.
  void Separate() {
    if (!first_) out_ += ',';
  }

  std::string& out_;
  // True when no comma is due: at the start and after an opening bracket, a key or Element. A
  // finished value or a closing bracket clears it, so one flag serves all nesting levels: after a
  // close, the enclosing level has content.
  bool first_ = true;
};

void WriteVersion(DocumentWriter& w, const char* key, const VersionType& v) {
  w.Key(key);
  w.Open();
  w.Number("Major", v.Major);
  w.Number("Minor", v.Minor);
  w.Number("Build", v.Build);
  w.Close();
}

// `item` must write exactly one value for its element, since the comma is placed before it is
// called.
template <typename T, typename F>
void WriteList(DocumentWriter& w, const char* key, const std::optional<std::vector<T>>& list,
               F item) {
  w.Key(key);
  if (!list) {
    w.Null();
    return;
  }
  w.OpenList();
  for (const auto& element : *list) {
    w.Element();
    item(w, element);
  }
  w.CloseList();
}

void WriteFlag(DocumentWriter& w, const Flag& f) {
  w.Open();
  w.Text("Name", f.Name);
  w.Text("Description", f.Description);
  w.Bool("HasValue", f.HasValue);
  w.Bool("Hidden", f.Hidden);
  w.Close();
}

void WriteCommand(DocumentWriter& w, const Command& c) {
  w.Open();
  w.Text("Namespace", c.Namespace);
  w.Text("Name", c.Name);
  w.Text("Alias", c.Alias);
  w.Text("Description", c.Description);
  w.Text("Usage", c.Usage);
  WriteList(w, "Flags", c.Flags, WriteFlag);
  w.Bool("Hidden", c.Hidden);
  w.Close();
}

void WriteNamespace(DocumentWriter& w, const Namespace& n) {
  w.Open();
  w.Text("Name", n.Name);
  w.Text("Description", n.Description);
  w.Close();
}

}  // namespace

// An empty namespace would leave a leading blank, which the trim removes.
std::string Command::FullName() const {
  return std::string(common::TrimAsciiSpace(Namespace + " " + Name));
}

std::vector<std::string> Command::FullNames() const {
  std::vector<std::string> names{FullName()};
  if (!Alias.empty()) names.emplace_back(common::TrimAsciiSpace(Namespace + " " + Alias));
  return names;
}

// "a b c" gives "a b": just the last level is cut off.
std::string Namespace::ParentName() const {
  const size_t blank = Name.rfind(' ');
  return blank == std::string::npos ? std::string() : Name.substr(0, blank);
}

// SDKVersion is written as it stands in `metadata`, so a caller must set it beforehand.
std::string MarshalMetadata(const PluginMetadata& metadata) {
  std::string out;
  // Room for a typical document up front saves regrowth; longer ones still grow the string.
  out.reserve(4096);
  DocumentWriter w(&out);
  w.Open();
  w.Text("Name", metadata.Name);
  WriteVersion(w, "Version", metadata.Version);
  WriteVersion(w, "MinCliVersion", metadata.MinCliVersion);
  WriteList(w, "Namespaces", metadata.Namespaces, WriteNamespace);
  WriteList(w, "Commands", metadata.Commands, WriteCommand);
  WriteVersion(w, "SDKVersion", metadata.SDKVersion);
  w.Close();
  return out;
}

}  // namespace plugin
