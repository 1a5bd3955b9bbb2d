#include "foundation/ui/document_viewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/folder_utils.h"
#include "foundation/open_external.h"
#include "foundation/text_files.h"
#include "foundation/ui/sealed_text_edit.h"
#include "platform/desktop_entries.h"
#include "platform/images_qt.h"
#include "platform/paths.h"

#include <filesystem>

namespace {

QPointer<TDocumentViewer> viewer;

QUrl UrlOf(const std::string& address) {
  const QString text = QString::fromStdString(address);
  if (text.startsWith("file:", Qt::CaseInsensitive)) return QUrl(text);
  QUrl url = QUrl::fromLocalFile(text.section('#', 0, 0));
  if (text.contains('#')) url.setFragment(text.section('#', 1));
  return url;
}

bool AskDesktopForHandler(const std::string& path, TDesktopHandler& handler) {
  // A program in a terminal would take over the terminal the program was started from, or show nothing.
  return FindDesktopHandler(path, handler) && !handler.Terminal;
}

// A page shown here loads only what lies in its own folder and is a regular file: a picture or stylesheet
// it names elsewhere (an absolute path, "../", a file: address) is not read, and a FIFO or a device is
// never opened.
class TFolderBoundBrowser final : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  // The page to show, read already as html: what it names is resolved against it and must lie in its folder.
  void ShowPage(const QUrl& page, std::string html) {
    page_ = page;
    html_ = std::move(html);
    setSource(page, QTextDocument::HtmlResource);
  }

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    const bool held = name.scheme().compare("data", Qt::CaseInsensitive) == 0;
    if (type == QTextDocument::ImageResource) {
      // Always a picture, read the program's one way (a drawing without what it names elsewhere): for one
      // it cannot decode, or one written into the page, the document would decode it by itself.
      QImage image;
      if (held) {
        image = ReadPictureData(DataAddressBytes(name));
      } else if (const std::string real = AllowedFile(name.isRelative() ? page_.resolved(name) : name); !real.empty()) {
        image = ReadPictureFile(real);
      }
      if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
      }
      return image;
    }
    // A page or style sheet written into the page itself (a mail's inline part) is read by the document.
    if (held) return {};
    if (type == QTextDocument::HtmlResource && name.adjusted(QUrl::RemoveFragment) == page_.adjusted(QUrl::RemoveFragment))
      return QString::fromUtf8(html_.data(), qsizetype(html_.size()));
    const std::string real = AllowedFile(name.isRelative() ? page_.resolved(name) : name);
    // An empty answer, not none: the document would otherwise open the file itself.
    // A resource may state any size: one larger than a text may be is not read.
    const std::string bytes =
        real.empty() ? std::string() : ReadSmallFile(real, std::size_t(ImportedTextLimit)).value_or("");
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
      return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
  }

  // The file the address names when it is the page itself or a regular file inside the page's folder;
  // empty otherwise. Refused by type before any open: a FIFO would keep the window waiting.
  std::string AllowedFile(const QUrl& url) const {
    if (!url.isLocalFile() || !page_.isLocalFile()) return {};
    std::error_code ec;
    const std::filesystem::path page = std::filesystem::weakly_canonical(page_.toLocalFile().toStdString(), ec);
    if (ec) return {};
    const std::string real = std::filesystem::weakly_canonical(url.toLocalFile().toStdString(), ec).string();
    if (ec || !(real == page.string() || IsCanonicalPathWithin(page.parent_path().string(), real))) return {};
    if (!std::filesystem::is_regular_file(std::filesystem::status(real, ec)) || ec) return {};
    return real;
  }

 private:
  QUrl page_;
  std::string html_;
};

}  // namespace

std::function<bool(const std::string& path, TDesktopHandler& handler)> DesktopHandlerFor = &AskDesktopForHandler;

TDocumentViewer::TDocumentViewer() {
  setObjectName("DocumentViewer");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Text = new TFolderBoundBrowser(this);
  Text->setObjectName("Text");
  Text->setOpenLinks(false);
  layout->addWidget(Text);
  connect(Text, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.isRelative() && url.path().isEmpty()) {
      Text->scrollToAnchor(url.fragment());
      return;
    }
    const QUrl target = url.isRelative() ? Text->source().resolved(url) : url;
    if (target.isLocalFile() && ViewableInProgram(target.toLocalFile().toStdString()))
      Show(target.toString().toStdString());
    else
      OpenExternal(target.toString().toStdString());
  });
  // Inside the available area of the screen, title bar visible.
  QRect area(0, 0, 1024, 768);
  if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  const int w = std::min(900, area.width() - 40), h = std::min(700, area.height() - 80);
  setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

bool TDocumentViewer::Show(const std::string& address) {
  const QUrl url = UrlOf(address);
  const QString path = url.toLocalFile();
  if (!url.isLocalFile() || !QFileInfo(path).isFile()) return false;
  const QString suffix = QFileInfo(path).suffix().toLower();
  // Only the file's data is read, and no more than a text may hold: a larger file is refused with one
  // message (it is handled: the caller adds none) and nothing of it is shown.
  bool read = false;
  std::string bytes = ReadStringFromTextFile(path.toStdString(), read, ImportedTextLimit);
  if (!read) return true;
  if (suffix == "htm" || suffix == "html") {
    static_cast<TFolderBoundBrowser*>(Text)->ShowPage(url, std::move(bytes));
  } else {
    // Plain text, reports and XML are shown as they are.
    Text->setSource(QUrl());
    Text->setPlainText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
  }
  if (!url.fragment().isEmpty()) Text->scrollToAnchor(url.fragment());
  shown_ = path.toStdString();
  // The title says where the file is.
  setWindowTitle("Korvantis - " + path);
  show();
  raise();
  activateWindow();
  return true;
}

void TDocumentViewer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TDocumentViewer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide && watched == parentWidget()) {
    watched->removeEventFilter(this);
    const QRect geometry = this->geometry();
    const bool shown = isVisible();
    setParent(nullptr, Qt::Window);
    setGeometry(geometry);
    if (shown) show();
  }
  return QWidget::eventFilter(watched, event);
}

TDocumentViewer* DocumentViewer() { return viewer.data(); }

bool ViewableInProgram(const std::string& path) {
  const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
  return suffix == "htm" || suffix == "html" || suffix == "txt" || suffix == "log" || suffix == "csv" ||
         suffix == "xml";
}

bool ShowDocumentInProgram(const std::string& address) {
  const QUrl url = UrlOf(address);
  if (!url.isLocalFile() || !ViewableInProgram(url.toLocalFile().toStdString())) return false;
  if (!viewer) viewer = new TDocumentViewer();
  // Asked from a modal window, the viewer belongs to it: shown above it and not blocked by it.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != viewer->parentWidget() && modal != viewer.data()) {
    const QRect geometry = viewer->geometry();
    viewer->setParent(modal, Qt::Window);
    viewer->setGeometry(geometry);
    // The dialog is freed when it closes (the HTML export shows its pages from its form): the viewer
    // leaves it then instead of going with it.
    if (modal) modal->installEventFilter(viewer);
  }
  return viewer->Show(address);
}
