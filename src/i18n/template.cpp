/*
 * Splits a translation text into literal pieces and field keys once, then fills it from a map as
 * often as needed. Parse checks the syntax and stores the pieces in source order; Execute joins
 * them, looking up each key. Bad syntax therefore shows up in Parse, while a missing key still
 * gives a text.
 */
#include "i18n/template.hpp"

namespace i18n {
namespace {

// Bytes from 0x80 up pass, so keys may hold UTF-8 letters without being decoded.
bool IsIdentifierChar(char c, bool first) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (!first && c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

common::Result<Template> Template::Parse(const std::string& src) {
  Template t;
  t.src_ = src;
  if (src.find("{{") == std::string::npos) {
    t.pieces_.push_back({false, src});
    return {std::move(t), {}};
  }
  auto fail = [&src](const std::string& what) {
    return common::Result<Template>{{}, common::Error("template: " + src + ": " + what)};
  };
  size_t pos = 0;
  while (pos < src.size()) {
    const size_t open = src.find("{{", pos);
    if (open == std::string::npos) {
      t.pieces_.push_back({false, src.substr(pos)});
      break;
    }
    if (open > pos) t.pieces_.push_back({false, src.substr(pos, open - pos)});
    const size_t close = src.find("}}", open + 2);
    if (close == std::string::npos) return fail("unclosed action");
    // A view into src: for "{{ .Count }}" it shrinks to ".Count", and the piece stores "Count".
    std::string_view action(src.data() + open + 2, close - open - 2);
    while (!action.empty() && action.front() == ' ') action.remove_prefix(1);
    while (!action.empty() && action.back() == ' ') action.remove_suffix(1);
    bool valid = action.size() >= 2 && action[0] == '.' && IsIdentifierChar(action[1], true);
    // A second dot fails here, so "{{.A.B}}" is refused.
    for (size_t i = 2; valid && i < action.size(); ++i) valid = IsIdentifierChar(action[i], false);
    if (!valid) return fail("unsupported action \"" + std::string(action) + "\"");
    t.pieces_.push_back({true, std::string(action.substr(1))});
    pos = close + 2;
  }
  return {std::move(t), {}};
}

std::string Template::Execute(const TemplateData& data) const {
  std::string out;
  for (const Piece& piece : pieces_) {
    if (!piece.IsField) {
      out += piece.Text;
      continue;
    }
    const auto it = data.find(piece.Text);
    // A key stored with a nil value reads the same as an absent key.
    if (it == data.end() || it->second.ArgKind() == common::FormatArg::Kind::kNil) {
      out += "<no value>";
    } else {
      out += common::DefaultText(it->second);
    }
  }
  return out;
}

}  // namespace i18n
