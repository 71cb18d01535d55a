/*
 * Code page 936 and the Win32 conversion calls carry out the conversions. Text is cut at each line
 * feed, so each pair or character converts alone and only a failing piece is replaced.
 */
#include <windows.h>

#include "ui/system_gbk.h"

namespace kw {

namespace {

constexpr UINT kGbk = 936;

}  // namespace

bool SystemGbkAvailable() {
  return ::IsValidCodePage(kGbk) != 0;
}

// Piece by piece between the line feeds: a strict call fails as a whole on one bad piece.
QString SystemGbkDecode(const QByteArray& pairs) {
  QString out;
  out.reserve(pairs.size());
  qsizetype at = 0;
  while (at < pairs.size()) {
    qsizetype end = pairs.indexOf('\n', at);
    if (end < 0) end = pairs.size();
    // A piece that needs more than eight wide characters makes the call fail, so it shows as one
    // U+FFFD.
    wchar_t wide[8];
    const int n = ::MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, pairs.constData() + at,
                                        static_cast<int>(end - at), wide, 8);
    if (n > 0) {
      out += QString::fromWCharArray(wide, n);
    } else if (end > at) {
      out += QChar(0xFFFD);
    }
    // The line feed is put back only where the input had one, so an input without a final feed
    // gets none.
    if (end < pairs.size()) out += QChar('\n');
    at = end + 1;
  }
  return out;
}

QString SystemGb18030Decode(const QByteArray& four) {
  wchar_t wide[4];
  const int n = ::MultiByteToWideChar(54936, MB_ERR_INVALID_CHARS, four.constData(),
                                      static_cast<int>(four.size()), wide, 4);
  return n > 0 ? QString::fromWCharArray(wide, n) : QString();
}

QByteArray SystemGbkEncode(const QString& characters) {
  QByteArray out;
  out.reserve(characters.size() * 3);
  qsizetype at = 0;
  while (at < characters.size()) {
    qsizetype end = characters.indexOf(QChar('\n'), at);
    if (end < 0) end = characters.size();
    const std::wstring piece = characters.mid(at, end - at).toStdWString();
    char bytes[16];
    BOOL usedDefault = FALSE;
    const int n = piece.empty() ? 0
                                : ::WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, piece.data(),
                                                        static_cast<int>(piece.size()), bytes,
                                                        sizeof bytes, "?", &usedDefault);
    // With WC_NO_BEST_FIT_CHARS, a character the code page lacks is not swapped for a look-alike.
    // usedDefault flags it, and it becomes one '?'.
    if (n > 0 && !usedDefault) {
      out.append(bytes, n);
    } else if (!piece.empty()) {
      out += '?';
    }
    if (end < characters.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

}  // namespace kw
