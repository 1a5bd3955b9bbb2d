/*
 * Shows what is known of a collection in a text box before it is opened. The preview is built
 * first, with the open collection handed along if there is one. A failed build returns before the
 * box is touched; otherwise colours, font and text are set with repainting held back, and the
 * result tells whether a problem was found.
 */
#include "components/ui/collection_preview_view.h"

#include <QPalette>
#include <QStyle>
#include <QTextEdit>

#include "collection/database.h"
#include "components/collection_preview.h"

namespace {

QColor ColorOf(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

}  // namespace

bool ShowCollectionPreview(const std::string& path, QTextEdit& edit) {
  TDatabase* open = CollectionIsOpen() ? &TheCollection() : nullptr;
  const TCollectionPreview p = BuildCollectionPreview(path, open);
  // Reported once; the box keeps what it showed, and the opening says for itself what stops it.
  if (p.Failed) return !p.Problem();
  edit.setUpdatesEnabled(false);
  QPalette palette = edit.palette();
  if (!p.WindowColours) {
    palette.setColor(QPalette::Base, ColorOf(p.Background));
    palette.setColor(QPalette::Text, ColorOf(p.Foreground));
  } else {
    // The style's standard colours replace any left by an earlier preview.
    const QPalette standard = edit.style()->standardPalette();
    palette.setColor(QPalette::Base, standard.color(QPalette::Base));
    palette.setColor(QPalette::Text, standard.color(QPalette::Text));
  }
  edit.setPalette(palette);
  QFont font = edit.parentWidget() ? edit.parentWidget()->font() : edit.font();
  font.setBold(p.Bold);
  edit.setFont(font);
  edit.setPlainText(QString::fromStdString(p.Text).replace("\r\n", "\n"));
  edit.setUpdatesEnabled(true);
  edit.update();
  return !p.Problem();
}
