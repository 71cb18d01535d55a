/*
 * Qt's codecs, looked up by name, carry out the conversions. Each call builds a new stateless
 * converter, so nothing carries over between calls.
 */
#include <QStringDecoder>
#include <QStringEncoder>

#include "ui/system_gbk.h"

namespace kw {

bool SystemGbkAvailable() {
  return QStringDecoder("GBK").isValid() && QStringEncoder("GBK").isValid();
}

QString SystemGbkDecode(const QByteArray& pairs) {
  QStringDecoder decoder("GBK", QStringDecoder::Flag::Stateless);
  return decoder.decode(pairs);
}

QString SystemGb18030Decode(const QByteArray& four) {
  QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) return {};
  const QString out = decoder.decode(four);
  // A sequence the decoder flags as bad gives an empty string instead of its U+FFFD.
  return decoder.hasError() ? QString() : out;
}

QByteArray SystemGbkEncode(const QString& characters) {
  QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
  return encoder.encode(characters);
}

}  // namespace kw
