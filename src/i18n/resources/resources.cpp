#include "i18n/resources/resources.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "common/format.hpp"
#include "embedded/i18n_catalogues.hpp"

namespace i18n {
namespace {

using Loader = common::Result<std::string> (*)();

struct Entry {
  const char* name;
  Loader load;
};

// The asset table: a fixed array, so nothing is built before the first lookup.
constexpr std::array<Entry, 10> kAssets = {{
    {"i18n/resources/de_DE.all.json", i18nResourcesDe_deAllJson},
    {"i18n/resources/en_US.all.json", i18nResourcesEn_usAllJson},
    {"i18n/resources/es_ES.all.json", i18nResourcesEs_esAllJson},
    {"i18n/resources/fr_FR.all.json", i18nResourcesFr_frAllJson},
    {"i18n/resources/it_IT.all.json", i18nResourcesIt_itAllJson},
    {"i18n/resources/ja_JP.all.json", i18nResourcesJa_jpAllJson},
    {"i18n/resources/ko_KR.all.json", i18nResourcesKo_krAllJson},
    {"i18n/resources/pt_BR.all.json", i18nResourcesPt_brAllJson},
    {"i18n/resources/zh_Hans.all.json", i18nResourcesZh_hansAllJson},
    {"i18n/resources/zh_Hant.all.json", i18nResourcesZh_hantAllJson},
}};

common::Result<std::string> Load(const common::EmbeddedFile& file) {
  return BindataRead(file.Text(), file.name);
}

// zlib's reason for a failed stream, in the words of a gzip reader.
std::string DescribeInflateError(int code, const char* msg) {
  const std::string reason = msg ? msg : "";
  if (code == Z_MEM_ERROR) return "out of memory";
  if (reason == "incorrect header check" || reason == "unknown compression method" ||
      reason == "unknown header flags set" || reason == "invalid window size") {
    return "gzip: invalid header";
  }
  if (reason == "incorrect data check" || reason == "incorrect length check") {
    return "gzip: invalid checksum";
  }
  return "flate: corrupt input (" + reason + ")";
}

}  // namespace

common::Result<std::string> BindataRead(std::string_view data, const std::string& name) {
  auto fail = [&name](const std::string& reason) {
    return common::Result<std::string>{
        {}, common::Error(common::Sprintf("Read %q: %v", {name, reason}))};
  };
  if (data.empty()) return fail("EOF");

  z_stream strm;
  std::memset(&strm, 0, sizeof strm);
  // 16 + MAX_WBITS: a gzip wrapper only, as the assets are stored.
  if (inflateInit2(&strm, 16 + MAX_WBITS) != Z_OK) return fail("out of memory");
  strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  strm.avail_in = static_cast<uInt>(data.size());

  std::string out;
  char buf[16384];
  int rc = Z_OK;
  while (true) {
    strm.next_out = reinterpret_cast<Bytef*>(buf);
    strm.avail_out = sizeof buf;
    rc = inflate(&strm, Z_NO_FLUSH);
    out.append(buf, sizeof buf - strm.avail_out);
    if (rc == Z_STREAM_END) {
      // Concatenated gzip members form one stream; anything after the last
      // member must be another member.
      if (strm.avail_in == 0) break;
      inflateReset(&strm);
      continue;
    }
    if (rc == Z_BUF_ERROR || (rc == Z_OK && strm.avail_in == 0 && strm.avail_out != 0)) {
      inflateEnd(&strm);
      return fail("unexpected EOF");
    }
    if (rc != Z_OK) {
      const std::string reason = DescribeInflateError(rc, strm.msg);
      inflateEnd(&strm);
      return fail(reason);
    }
  }
  inflateEnd(&strm);
  return {std::move(out), {}};
}

common::Result<std::string> Asset(const std::string& name) {
  std::string canonical = name;
  std::replace(canonical.begin(), canonical.end(), '\\', '/');
  for (const Entry& entry : kAssets) {
    if (canonical != entry.name) continue;
    auto loaded = entry.load();
    if (loaded.err) {
      return {
          {},
          common::Error(common::Sprintf("Asset %s can't read by error: %v", {name, loaded.err}))};
    }
    return loaded;
  }
  return {{}, common::Error(common::Sprintf("Asset %s not found", {name}))};
}

std::vector<std::string> AssetNames() {
  std::vector<std::string> names;
  names.reserve(kAssets.size());
  for (const Entry& entry : kAssets) names.emplace_back(entry.name);
  return names;
}

common::Result<std::string> i18nResourcesDe_deAllJson() {
  return Load(embedded::i18n_resources_de_DE_all_json());
}
common::Result<std::string> i18nResourcesEn_usAllJson() {
  return Load(embedded::i18n_resources_en_US_all_json());
}
common::Result<std::string> i18nResourcesEs_esAllJson() {
  return Load(embedded::i18n_resources_es_ES_all_json());
}
common::Result<std::string> i18nResourcesFr_frAllJson() {
  return Load(embedded::i18n_resources_fr_FR_all_json());
}
common::Result<std::string> i18nResourcesIt_itAllJson() {
  return Load(embedded::i18n_resources_it_IT_all_json());
}
common::Result<std::string> i18nResourcesJa_jpAllJson() {
  return Load(embedded::i18n_resources_ja_JP_all_json());
}
common::Result<std::string> i18nResourcesKo_krAllJson() {
  return Load(embedded::i18n_resources_ko_KR_all_json());
}
common::Result<std::string> i18nResourcesPt_brAllJson() {
  return Load(embedded::i18n_resources_pt_BR_all_json());
}
common::Result<std::string> i18nResourcesZh_hansAllJson() {
  return Load(embedded::i18n_resources_zh_Hans_all_json());
}
common::Result<std::string> i18nResourcesZh_hantAllJson() {
  return Load(embedded::i18n_resources_zh_Hant_all_json());
}

}  // namespace i18n
