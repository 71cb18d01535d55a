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

QByteArray SystemGbkEncode(const QString& characters) {
  QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
  return encoder.encode(characters);
}

}  // namespace kw
