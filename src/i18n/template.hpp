// Translation texts with "{{.Key}}" fields, and the data that fills them.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/format.hpp"

namespace i18n {

/// Template data of a translation call: "{{.Key}}" in a translation is
/// replaced by the default text form of the value stored under "Key".
using TemplateData = std::map<std::string, common::FormatArg>;

/// A translation text. One that contains "{{" is a template whose only action
/// is a field placeholder "{{.Key}}" (blanks inside the braces allowed); any
/// other text is used unchanged.
class Template {
 public:
  /// Parses `src`; fails on an unclosed or unsupported action.
  static common::Result<Template> Parse(const std::string& src);

  /// The text with every placeholder filled from `data`; a key that `data`
  /// lacks gives "<no value>".
  std::string Execute(const TemplateData& data) const;

  /// The text the template was parsed from.
  const std::string& Source() const { return src_; }

 private:
  struct Piece {
    bool IsField;
    std::string Text;  ///< literal text, or the field's key
  };
  std::string src_;
  std::vector<Piece> pieces_;
};

}  // namespace i18n
