// Fuzzes the boxes' codec: any bytes a file can load (no NUL, no 0x1A that no lead byte carries)
// come back byte for byte from the characters shown for them, in both line-break modes; the box
// shows as many line breaks as the text rules count; a text whose tail is closed decodes the same
// whole as in two pieces; and whatever characters a user puts in a box encode to bytes that a
// file loads whole and that round-trip in their turn.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/text_file.h"
#include "testing/text_support.h"
#include "text/text.h"
#include "ui/box_codec.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

qsizetype LogicBreaks(const kw::Text& text) {
  if (text.empty()) return 0;
  const kw::LineList lines = kw::SplitLines(text);
  const bool endsWithBreak = kw::JoinLines(lines) == text;
  return static_cast<qsizetype>(lines.size()) - (endsWithBreak ? 0 : 1);
}

void CheckRoundTrip(const kw::Text& bytes, size_t cut) {
  const QString shown = kw::DecodeForBox(bytes);
  Check(kw::EncodeFromBox(shown) == bytes);
  Check(shown.count(QChar('\n')) == LogicBreaks(bytes));
  const QString oneLine = kw::DecodeForBox(bytes, kw::LineBreaks::StandIns);
  Check(kw::EncodeFromBox(oneLine) == bytes);
  Check(!oneLine.contains(QChar('\n')));

  // An append after a closed tail shows as the two pieces shown one after the other.
  const std::string_view head = std::string_view(bytes).substr(0, cut);
  const std::string_view tail = std::string_view(bytes).substr(cut);
  for (const kw::LineBreaks breaks : {kw::LineBreaks::Shown, kw::LineBreaks::StandIns}) {
    bool open = false;
    const QString first = kw::DecodeForBox(head, breaks, &open);
    if (!open) Check(first + kw::DecodeForBox(tail, breaks) == kw::DecodeForBox(bytes, breaks));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0] % size;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The input as bytes of a box loaded from a file: without the bytes that would end the text.
  kw::Text bytes;
  bool carried = false;  // a lead byte carries the next byte
  for (char c : input) {
    if (c == '\0' || (c == '\x1A' && !carried)) continue;
    bytes += c;
    carried = !carried && kw::IsLeadByte(c);
  }
  Check(kw::FileBytesToText(bytes) == bytes);
  CheckRoundTrip(bytes, cut < bytes.size() ? cut : bytes.size());

  // The input as characters a user typed or pasted (UTF-16 units, surrogates unpaired or not).
  QString typed;
  for (size_t i = 0; i + 1 < input.size(); i += 2) {
    typed += QChar(static_cast<char16_t>(static_cast<unsigned char>(input[i]) |
                                         static_cast<unsigned char>(input[i + 1]) << 8));
  }
  const kw::Text encoded = kw::EncodeFromBox(typed);
  // Nothing a user types cuts the file it is saved to.
  Check(kw::FileBytesToText(encoded) == encoded);
  CheckRoundTrip(encoded, cut < encoded.size() ? cut : encoded.size());
  return 0;
}
