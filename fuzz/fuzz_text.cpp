// Fuzzes the text rules against plain reference scans and their own invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/text_file.h"
#include "testing/text_support.h"
#include "text/text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The character starts of a text by the lead-byte rule.
std::string Starts(std::string_view t) {
  std::string starts(t.size() + 1, 0);
  for (size_t i = 0; i < t.size(); i += kw::IsLeadByte(t[i]) ? 2 : 1) starts[i] = 1;
  return starts;
}

int32_t ReferenceFind(std::string_view h, std::string_view n) {
  if (n.empty()) return h.empty() ? -1 : 1;
  std::string starts = Starts(h);
  for (size_t i = 0; i + n.size() <= h.size(); ++i)
    if (starts[i] && h.substr(i, n.size()) == n) return static_cast<int32_t>(i + 1);
  return -1;
}

// Character by character, as the rule is stated.
std::string ReferenceReplace(std::string_view t, std::string_view o, std::string_view r,
                             int count) {
  if (t.empty() || o.empty()) return std::string(t);
  std::string out;
  size_t pos = 0;
  int done = 0;
  while (t.size() - pos >= o.size()) {
    if (t.substr(pos, o.size()) == o) {
      out += r;
      pos += o.size();
      if (++done >= count) break;
    } else {
      size_t step = kw::IsLeadByte(t[pos]) && pos + 1 < t.size() ? 2 : 1;
      out += t.substr(pos, step);
      pos += step;
    }
  }
  out += t.substr(pos);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte splits the input into two texts.
  size_t cut = size ? data[0] % (size) : 0;
  std::string_view a = size ? input.substr(1, cut > 0 ? cut - 1 : 0) : input;
  std::string_view b = size ? input.substr(cut > 0 ? cut : 1) : input;

  kw::LineList lines = kw::SplitLines(a);
  Check(lines.size() == kw::CountLines(a));
  // Lines joined back give the text again, up to the one trailing CR LF the split drops.
  std::string joined = kw::JoinLines(lines);
  Check(joined == a || joined == std::string(a) + "\r\n");

  Check(kw::FindText(a, b) == ReferenceFind(a, b));

  Check(kw::ReplaceText(a, b, "_", 1, 30) == ReferenceReplace(a, b, "_", 30));
  Check(kw::ReplaceText(a, b.substr(0, 1), "_", 1, 3) ==
        ReferenceReplace(a, b.substr(0, 1), "_", 3));

  (void)kw::ToInt(a);
  (void)kw::ToNumber(a);
  kw::Text fileText = kw::FileBytesToText(input);
  Check(fileText.size() <= input.size() && input.substr(0, fileText.size()) == fileText);
  Check(fileText.find('\0') == std::string::npos);
  kw::Text text = kw::BytesToText(input);
  Check(text.find('\0') == std::string::npos);
  return 0;
}
