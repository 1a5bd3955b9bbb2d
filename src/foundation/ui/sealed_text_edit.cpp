#include "foundation/ui/sealed_text_edit.h"

#include <QImage>
#include <QTextDocument>

#include "platform/images_qt.h"

QByteArray DataAddressBytes(const QUrl& url) {
  const QByteArray whole = QByteArray::fromPercentEncoding(url.toEncoded());
  const qsizetype comma = whole.indexOf(',');
  if (comma < 0) return {};
  const QByteArray payload = whole.mid(comma + 1);
  return whole.left(comma).toLower().endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

QVariant TSealedTextEdit::loadResource(int type, const QUrl& name) {
  const bool held = name.scheme().compare("data", Qt::CaseInsensitive) == 0;
  if (type == QTextDocument::ImageResource) {
    // A picture the program decodes its one way, or an empty one: none answered, the document would read
    // the file itself.
    QImage image = held ? ReadPictureData(DataAddressBytes(name)) : QImage();
    if (image.isNull()) {
      image = QImage(1, 1, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
    }
    return image;
  }
  if (held) return {};  // the document reads what the text holds
  if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource) return QString();
  return QByteArray();
}
