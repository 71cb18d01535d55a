// Fuzzes the reading of an engine file's start: any bytes give a text or "undecodable", never a
// crash; an engine named is a clean host; and a first line saved as UTF-16 with either byte-order
// mark names what the same line names in ASCII.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/engine_setting.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Utf16(std::string_view ascii, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

void CheckSame(const kw::EngineLine& a, const kw::EngineLine& b) {
  Check(a.kind == b.kind);
  Check(a.engine.host == b.engine.host && a.engine.https == b.engine.https);
  Check(a.problem == b.problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> text = kw::EngineFileText(bytes);
  if (text) {
    const kw::EngineLine line = kw::ParseEngineLine(*text);
    if (line.kind == kw::EngineLine::Kind::Engine) {
      Check(!line.engine.host.empty() && line.engine.host.size() <= 255 + 2 + 6);
      for (char c : line.engine.host) Check(c > 0x20 && c < 0x7F);
    }
  }

  // An ASCII first line (no NUL, nothing the byte reading cuts) in UTF-16 names the same.
  std::string ascii;
  for (char c : bytes) {
    if (c > 0 && c < 0x7F && c != 0x1A) ascii += c;
  }
  const std::optional<std::string> plain = kw::EngineFileText(ascii);
  Check(plain.has_value());
  const kw::EngineLine expected = kw::ParseEngineLine(*plain);
  for (bool bigEndian : {false, true}) {
    const std::optional<std::string> wide = kw::EngineFileText(Utf16(ascii, bigEndian));
    Check(wide.has_value());
    CheckSame(kw::ParseEngineLine(*wide), expected);
  }
  return 0;
}
