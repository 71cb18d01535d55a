// The system's GBK converter, from which the boxes' tables are built once: Qt's on Linux (ICU's
// GBK), code page 936 on Windows. One file per system (system_gbk_qt.cpp, system_gbk_windows.cpp).
#pragma once

#include <QByteArray>
#include <QString>

namespace kw {

// Whether the system has a GBK converter at all (without one, every byte above 0x7F is shown as
// a stand-in).
bool SystemGbkAvailable();
// The characters of GBK pairs, each followed by a line feed, as the input has them: a pair the
// converter can't take gives U+FFFD in its place.
QString SystemGbkDecode(const QByteArray& pairs);
// The character of one four-byte GB18030 sequence; empty when the converter can't take it.
QString SystemGb18030Decode(const QByteArray& four);
// The GBK bytes of characters, each followed by a line feed, as the input has them: a character
// the converter can't take gives '?' in its place.
QByteArray SystemGbkEncode(const QString& characters);

}  // namespace kw
