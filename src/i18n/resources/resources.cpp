/*
 * Looks up gzip-compressed files built into the program by name and inflates them on request.
 * Asset compares names, then passes the bytes of the match through Load to BindataRead, which runs
 * zlib and turns a failure into an error text. Asset puts that text inside an error of its own.
 * Nothing is cached, so each successful lookup decompresses again.
 */
#include "i18n/resources/resources.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "common/format.hpp"
#include "embedded/i18n_catalogues.hpp"

namespace i18n {
namespace {

common::Result<std::string> Load(const common::EmbeddedFile& file) {
  return BindataRead(file.Text(), file.Name);
}

// zlib's reason for a failed stream, in the words of a gzip reader.
std::string DescribeInflateError(int code, const char* msg) {
  // zlib may leave msg null, and a std::string must not be built from a null pointer.
  const std::string reason = msg ? msg : "";
  if (code == Z_MEM_ERROR) return "out of memory";
  if (reason == "incorrect header check" || reason == "unknown compression method" ||
      reason == "unknown header flags set" || reason == "invalid window size") {
    return "gzip: invalid header";
  }
  if (reason == "incorrect data check" || reason == "incorrect length check") {
    return "gzip: invalid checksum";
  }
  // Block type bits with the reserved value, for example, give "flate: corrupt input (invalid
  // block type)".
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
    // Appended before rc is examined, because the call that reports the end of a member can
    // deliver its last bytes too. 100000 bytes arrive as six full buffers and a rest of 1696.
    out.append(buf, sizeof buf - strm.avail_out);
    if (rc == Z_STREAM_END) {
      // Concatenated gzip members form one stream; anything after the last
      // member must be another member.
      if (strm.avail_in == 0) break;
      // The reset keeps next_in and avail_in, so reading goes on at the byte after the finished
      // member.
      inflateReset(&strm);
      continue;
    }
    // Room left in buf with no input left means the stream stops too early. A full buffer only
    // means more output may be waiting, so the loop goes on.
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
  // Only the copy used for comparing is changed; the errors below quote the name as the caller
  // wrote it.
  std::replace(canonical.begin(), canonical.end(), '\\', '/');
  for (const common::EmbeddedFile& file : embedded::All()) {
    if (canonical != file.Name) continue;
    auto loaded = Load(file);
    if (loaded.Err) {
      return {
          {},
          common::Error(common::Sprintf("Asset %s can't read by error: %v", {name, loaded.Err}))};
    }
    return loaded;
  }
  return {{}, common::Error(common::Sprintf("Asset %s not found", {name}))};
}

std::vector<std::string> AssetNames() {
  std::vector<std::string> names;
  names.reserve(embedded::All().size());
  for (const common::EmbeddedFile& file : embedded::All()) names.emplace_back(file.Name);
  return names;
}

}  // namespace i18n
