#include "ui/box_codec.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ui/system_gbk.h"

namespace kw {

namespace {

constexpr char32_t kControlPictures = 0x2400;  // U+2400 + byte for the control bytes 0x00-0x1F
constexpr char32_t kDeletePicture = 0x2421;    // for 0x7F
constexpr char32_t kByteStandIns = 0xF0000;    // U+F0000 + byte for bytes of 0x80 and above
constexpr uint16_t kEuroByte = 0x80;           // the one single byte above 0x7F that GBK holds

// Characters the edit widgets treat specially or that the stand-ins use: a GBK pair that
// decodes to one of them is shown as stand-ins instead, so that it can't change on its way.
bool Usable(char16_t c) {
  if (c < 0x20 || c == 0x7F || c == 0xA0) return false;
  if (c >= 0x2400 && c <= 0x2421) return false;
  if (c == 0x2028 || c == 0x2029 || c == 0xFFFC || c == 0xFFFD) return false;
  if (c == 0xFDD0 || c == 0xFDD1) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return true;
}

// The GBK tables, built once from the platform's GBK decoder: every two-byte character that
// decodes to one usable character and encodes back to the same two bytes. All pairs go through
// the decoder in one call, and their characters back through the encoder in one call, each pair
// and each character followed by a line feed: no GBK pair holds that byte, so the line feeds
// split both results into what each pair gave.
struct Tables {
  std::array<char16_t, 0x10000> decode{};  // (lead << 8 | trail) -> character, 0: not a pair
  std::array<uint16_t, 0x10000> encode{};  // character -> GBK code, 0: GBK can't hold it

  Tables() {
    if (!SystemGbkAvailable()) return;
    QByteArray pairs;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        pairs += static_cast<char>(lead);
        pairs += static_cast<char>(trail);
        pairs += '\n';
      }
    }
    const QString decoded = SystemGbkDecode(pairs);
    // The pairs that gave one usable character, with it.
    std::vector<std::pair<uint16_t, char16_t>> candidates;
    QString characters;
    qsizetype at = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        const qsizetype end = decoded.indexOf(QChar('\n'), at);
        if (end < 0) return;
        if (end - at == 1 && Usable(decoded[at].unicode())) {
          candidates.emplace_back(static_cast<uint16_t>(lead << 8 | trail), decoded[at].unicode());
          characters += decoded[at];
          characters += QChar('\n');
        }
        at = end + 1;
      }
    }
    const QByteArray back = SystemGbkEncode(characters);
    qsizetype from = 0;
    for (const auto& [code, c] : candidates) {
      const qsizetype end = back.indexOf('\n', from);
      if (end < 0) break;
      const bool same = end - from == 2 && static_cast<unsigned char>(back[from]) == code >> 8 &&
                        static_cast<unsigned char>(back[from + 1]) == (code & 0xFF);
      from = end + 1;
      if (!same || encode[c] != 0) continue;  // the first pair of a character keeps it
      decode[code] = c;
      encode[c] = code;
    }
    encode[0x20AC] = kEuroByte;
  }
};

const Tables& GbkTables() {
  static const std::unique_ptr<Tables> tables = std::make_unique<Tables>();
  return *tables;
}

void AppendCodePoint(QString& out, char32_t c) {
  if (c < 0x10000) {
    out += QChar(static_cast<char16_t>(c));
  } else {
    out += QChar(QChar::highSurrogate(c));
    out += QChar(QChar::lowSurrogate(c));
  }
}

// A byte below 0x80 that stands on its own (CR and LF here only when no line break is made).
void AppendSingle(QString& out, unsigned char b) {
  if (b == '\t' || (b >= 0x20 && b < 0x7F)) {
    out += QChar(b);
  } else if (b == 0x7F) {
    AppendCodePoint(out, kDeletePicture);
  } else {
    AppendCodePoint(out, kControlPictures + b);
  }
}

// A byte of 0x80 or above that is no GBK pair.
void AppendLoneHigh(QString& out, unsigned char b) {
  if (b == kEuroByte) {
    out += QChar(0x20AC);
  } else {
    AppendCodePoint(out, kByteStandIns + b);
  }
}

}  // namespace

bool IsStandIn(char32_t c) {
  return (c >= kControlPictures && c <= kControlPictures + 0x1F) || c == kDeletePicture ||
         (c >= kByteStandIns + 0x80 && c <= kByteStandIns + 0xFF);
}

QString DecodeForBox(std::string_view bytes, LineBreaks breaks, bool* opensTail) {
  QString out;
  DecodeForBox(bytes, out, breaks, opensTail);
  return out;
}

void DecodeForBox(std::string_view bytes, QString& out, LineBreaks breaks, bool* opensTail) {
  const Tables& tables = GbkTables();
  const bool showBreaks = breaks == LineBreaks::Shown;
  if (out.isEmpty()) out.reserve(static_cast<qsizetype>(bytes.size()));
  bool open = false;
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    open = false;
    if (b >= 0x80) {
      if (i + 1 == n) {
        AppendLoneHigh(out, b);
        open = true;
        i += 1;
        continue;
      }
      const auto c = static_cast<unsigned char>(bytes[i + 1]);
      const char16_t pair = tables.decode[b << 8 | c];
      if (pair != 0) {
        out += QChar(pair);
      } else {
        // The lead byte carries the next byte with it, whatever that is.
        AppendLoneHigh(out, b);
        if (c >= 0x80) {
          AppendCodePoint(out, kByteStandIns + c);
        } else {
          AppendSingle(out, c);
        }
      }
      i += 2;
    } else if (b == '\r' && showBreaks) {
      if (i + 1 < n && bytes[i + 1] == '\n') {
        out += QChar('\n');
        i += 2;
      } else {
        AppendSingle(out, b);
        i += 1;
        open = i == n;
      }
    } else {
      AppendSingle(out, b);
      i += 1;
    }
  }
  if (opensTail) *opensTail = open;
}

namespace {

// Adds the bytes of shown characters to a text, keeping every NUL and 0x1A byte out of it where
// it would end the text when its file is read: a NUL always, a 0x1A unless a lead byte before it
// carries it. Such a byte becomes '?', like a character GBK can't hold.
class BoxBytes {
 public:
  explicit BoxBytes(Text& out) : out_(out) {
    // After a byte below 0x80 a new character begins; in a run of bytes of 0x80 or above, every
    // other byte is a lead byte, so the run's length tells whether the next byte is carried.
    size_t run = 0;
    for (size_t i = out.size(); i > 0 && IsLeadByte(out[i - 1]); --i) ++run;
    carried_ = run % 2 == 1;
  }

  void Add(char b) {
    if (b == '\0' || (b == '\x1A' && !carried_)) b = '?';
    out_ += b;
    carried_ = !carried_ && IsLeadByte(b);
  }
  void AddLineBreak() {
    Add('\r');
    Add('\n');
  }

 private:
  Text& out_;
  bool carried_ = false;  // the next byte belongs to the lead byte before it
};

}  // namespace

void EncodeFromBox(QStringView shown, Text& out) {
  const Tables& tables = GbkTables();
  const qsizetype n = shown.size();
  out.reserve(out.size() + static_cast<size_t>(n));
  BoxBytes bytes(out);
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = shown[i].unicode();
    if (u < 0x80) {
      if (u == '\n') {
        bytes.AddLineBreak();
      } else {
        bytes.Add(static_cast<char>(u));
      }
      continue;
    }
    if (u == 0x2028 || u == 0x2029) {
      bytes.AddLineBreak();
    } else if (u >= kControlPictures && u <= kControlPictures + 0x1F) {
      bytes.Add(static_cast<char>(u - kControlPictures));
    } else if (u == kDeletePicture) {
      bytes.Add('\x7F');
    } else if (QChar::isHighSurrogate(u)) {
      char32_t c = u;
      if (i + 1 < n && QChar::isLowSurrogate(shown[i + 1].unicode())) {
        c = QChar::surrogateToUcs4(u, shown[i + 1].unicode());
        ++i;
      }
      if (c >= kByteStandIns + 0x80 && c <= kByteStandIns + 0xFF) {
        bytes.Add(static_cast<char>(c - kByteStandIns));
      } else {
        bytes.Add('?');
      }
    } else if (const uint16_t code = tables.encode[u]; code > 0xFF) {
      bytes.Add(static_cast<char>(code >> 8));
      bytes.Add(static_cast<char>(code & 0xFF));
    } else if (code != 0) {
      bytes.Add(static_cast<char>(code));
    } else {
      bytes.Add('?');
    }
  }
}

Text EncodeFromBox(QStringView shown) {
  Text out;
  EncodeFromBox(shown, out);
  return out;
}

// The bytes of 0x80 and above are counted eight at a time, each byte's top bit added up in a lane
// of its own (up to 255 words before the lanes are summed): byte by byte, 40 MB take 20 ms.
size_t ShownUtf8Size(std::string_view bytes) {
  constexpr uint64_t kLanes = 0x0101010101010101ULL;
  constexpr uint64_t kEvenLanes = 0x00FF00FF00FF00FFULL;
  size_t high = 0;
  size_t i = 0;
  while (i + 8 <= bytes.size()) {
    uint64_t lanes = 0;
    for (int words = 0; words < 255 && i + 8 <= bytes.size(); ++words, i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      lanes += (word >> 7) & kLanes;
    }
    const uint64_t pairs = (lanes & kEvenLanes) + ((lanes >> 8) & kEvenLanes);
    high += static_cast<size_t>((pairs * 0x0001000100010001ULL) >> 48);
  }
  for (; i < bytes.size(); ++i) high += static_cast<unsigned char>(bytes[i]) >= 0x80;
  return bytes.size() + high / 2;
}

QString DecodeForMessage(std::string_view bytes, LineBreaks breaks) {
  // A GB18030 four-byte sequence: a lead byte, a digit, a lead byte, a digit; GBK has no pair
  // whose second byte is a digit, so no GBK text holds one where a character starts.
  auto lead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  QString out;
  size_t from = 0, at = 0;
  while (at < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (at + 3 < bytes.size() && lead(c) && digit(static_cast<unsigned char>(bytes[at + 1])) &&
        lead(static_cast<unsigned char>(bytes[at + 2])) &&
        digit(static_cast<unsigned char>(bytes[at + 3]))) {
      const QString character = SystemGb18030Decode(QByteArray(bytes.data() + at, 4));
      if (!character.isEmpty()) {
        DecodeForBox(bytes.substr(from, at - from), out, breaks, nullptr);
        out += character;
        at += 4;
        from = at;
        continue;
      }
    }
    at += c >= 0x80 ? 2 : 1;
  }
  if (from == 0) return DecodeForBox(bytes, breaks);
  DecodeForBox(bytes.substr(from), out, breaks, nullptr);
  return out;
}

}  // namespace kw
