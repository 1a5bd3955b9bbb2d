#pragma once
// A rich-text view of texts from a collection, a file or the clipboard: whatever the text names (a
// picture, a style sheet) is never read from a file or the network, so markup in it cannot read a local
// file or hang on a FIFO. Only what the text holds itself (a data: address) is shown.
#include <QByteArray>
#include <QTextEdit>
#include <QUrl>
#include <QVariant>

class TSealedTextEdit : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;
};

// The bytes a data: address holds: base64 when its header says so, otherwise percent-encoded text.
QByteArray DataAddressBytes(const QUrl& url);
