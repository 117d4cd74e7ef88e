// Placeholder until the catalogues land: every message is its own English text.
#include "i18n/i18n.hpp"

namespace i18n {
namespace {
TranslateFunc& Current() {
  static TranslateFunc f;
  return f;
}
}  // namespace

std::string T(const std::string& id, const TemplateData& data) {
  auto& f = Current();
  return f ? f(id, data) : id;
}
void SetT(TranslateFunc f) { Current() = std::move(f); }
TranslateFunc Tfunc(const std::vector<std::string>&) {
  return [](const std::string& id, const TemplateData&) { return id; };
}
void Init() { SetT(Tfunc({"en_US"})); }
}  // namespace i18n
