// How the GBK bytes of a box are shown as characters in the window and read back from it.
//
// The conversion is lossless: whatever bytes are shown, the same bytes are read back. CR LF is a
// line break. Bytes that are no character of their own are shown as visible stand-ins that GBK
// never decodes to, and read back as the same byte:
//   - a lone CR or LF and the other control bytes: the matching Control Picture (U+2400 + byte,
//     U+2421 for 0x7F); a tab stays a tab;
//   - a byte of 0x80 or above that is not part of a valid GBK character: U+F0000 + byte, a
//     character of the supplementary private use area (no font draws it, so it shows as a box).
// A byte of 0x80 or above carries the byte after it, as the text rules of the logic do: that is
// why a CR after such a byte is no line break, in the box as in the logic's line counts.
// Characters typed by the user that GBK can't hold become '?'. So does a character that would
// become a byte which ends a file's text when it is read (a NUL, or a 0x1A that no lead byte
// carries): no box can write a file that loads cut short.
#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

#include "text/text.h"

namespace kw {

enum class LineBreaks {
  Shown,     // CR LF is a line break (the edit boxes, messages, tips)
  StandIns,  // one-line fields: CR and LF are stand-ins like other control bytes
};

// The characters that show bytes. When opensTail is given it tells whether the last byte could
// still join with bytes appended after it (a lead byte at the very end, or a lone CR at the end
// when line breaks are shown), so that an append can show the joined character instead.
QString DecodeForBox(std::string_view bytes, LineBreaks breaks = LineBreaks::Shown,
                     bool* opensTail = nullptr);
// The same, appended to out.
void DecodeForBox(std::string_view bytes, QString& out, LineBreaks breaks, bool* opensTail);

// The characters of a status or a message: as DecodeForBox, except that a character GBK can't
// hold, which a file's name may bring in as its four bytes of GB18030, is shown as itself.
QString DecodeForMessage(std::string_view bytes, LineBreaks breaks = LineBreaks::Shown);

// The bytes of shown characters: '\n', U+2028 and U+2029 are CR LF; stand-ins are their byte;
// a character GBK can't hold is '?', and so is one that would be a NUL byte or a 0x1A byte not
// carried by a lead byte (whether a lead byte carries it counts the bytes out already holds).
// Appends to out.
void EncodeFromBox(QStringView shown, Text& out);
Text EncodeFromBox(QStringView shown);

// About how many bytes of UTF-8 the characters showing bytes take, counted in a few milliseconds
// for 40 MB: exact for printable ASCII and the Chinese characters of GBK (three bytes for two); a
// CR LF counts two bytes (it shows as one line break), other bytes roughly.
size_t ShownUtf8Size(std::string_view bytes);

// The characters of UTF-8 bytes, as the edit widgets hold their text.
inline QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Whether the character (a whole code point) is one of the stand-ins.
bool IsStandIn(char32_t c);

}  // namespace kw
