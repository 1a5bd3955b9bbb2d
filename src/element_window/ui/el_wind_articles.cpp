// TElWind: new articles: a topic (or task) pasted from the clipboard, an HTML text or file turned
// into a topic or task, pages handed over by the web import, and the built-in article layouts.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <filesystem>

#include "collection/algorithm_services.h"
#include "collection/bulk_add.h"
#include "collection/database.h"
#include "collection/settings.h"
#include "collection/tasklist.h"
#include "components/component_records.h"
#include "element_window/articles.h"
#include "element_window/element_window_core.h"
#include "element_window/ui/component_host.h"
#include "element_window/ui/el_wind.h"
#include "element_window/ui/menu_items.h"
#include "element_window/ui/page_access.h"
#include "exchange/html_filter.h"
#include "exchange/web_import.h"
#include "foundation/access_level.h"
#include "foundation/folder_utils.h"
#include "foundation/html_editing_rules.h"
#include "foundation/html_text.h"
#include "foundation/messages.h"
#include "foundation/text_utf8.h"
#include "registries/page_pictures.h"
#include "registries/references.h"
#include "registries/registry.h"
#include "shell/shell_commands.h"

namespace {

// The article the clipboard holds, as the page of an HTML component (empty when it holds no text), and the
// address of the page it was copied from (empty when the clipboard does not say).
struct TClipboardArticle {
  std::string Html, Address;
};

TClipboardArticle ClipboardArticle() {
  TClipboardArticle article;
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!mime) return article;
  if (mime->hasHtml() && !mime->html().trimmed().isEmpty()) {
    article.Html = mime->html().toStdString();
    // The browser names the page it copied from beside the copy.
    const QString source = QString::fromUtf8(mime->data("chromium/x-source-url")).trimmed();
    if (!source.contains(QLatin1Char('\n'))) article.Address = source.toStdString();
  } else if (mime->hasText() && !mime->text().trimmed().isEmpty()) {
    article.Html = PlainTextToHTML(mime->text().toStdString());
  }
  return article;
}

// What a part of a page saved on this computer shows from beside the page's file (its pictures and
// stylesheets) is copied into the collection with it: a stored page shows no file from outside the
// collection. Files elsewhere stay named by their addresses.
void KeepLocalPartsOfPage(TRegistry& texts, std::int32_t member, const std::string& address) {
  const QUrl url(QString::fromStdString(address));
  if (!url.isLocalFile() || member <= 0) return;
  std::error_code ec;
  const std::string folder =
      std::filesystem::weakly_canonical(QFileInfo(url.toLocalFile()).absolutePath().toStdString(), ec).string();
  if (ec) return;
  const std::string page = texts.ReadHTMLPage(member);
  std::vector<std::string> sources = PagePictureSources(page);
  for (std::string& sheet : PageStylesheetSources(page)) sources.push_back(std::move(sheet));
  std::vector<TLocalPicture> parts;
  for (const std::string& source : sources) {
    const QUrl part(QString::fromStdString(source));
    if (!part.isLocalFile()) continue;
    const std::string file = std::filesystem::weakly_canonical(part.toLocalFile().toStdString(), ec).string();
    if (!ec && IsCanonicalPathWithin(folder, file) && std::filesystem::is_regular_file(file, ec))
      parts.push_back({source, file});
  }
  if (!parts.empty()) KeepPicturesWithPage(texts, member, parts);
}


// The reference button's hint is made when it is about to show.
class THintFilter : public QObject {
 public:
  explicit THintFilter(TElWind& w) : QObject(&w), w_(w) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::ToolTip) w_.UpdateReferenceButtonHint();
    return QObject::eventFilter(watched, e);
  }

 private:
  TElWind& w_;
};

}  // namespace

void TElWind::InstallArticleCommands() {
  QMenu* reading = AddSubmenu(ElementMenu, "MIArticles", "&Articles");
  CreateArticleCommands(reading);
  CreateReferenceMenu(reading);
  // The component menu carries the same reference items for the page it is about, beside the page tools.
  if (QMenu* labels = findChild<QMenu*>("MIReference")) {
    auto* forPage = new QMenu(labels->title(), ComponentMenu);
    forPage->setObjectName("MIComponentReference");
    forPage->setStatusTip(labels->statusTip());
    forPage->addActions(labels->actions());
    ComponentMenu->insertMenu(NamedMenuItem(this, "MIOpenHyperlinks"), forPage);
  }
  CreateMailMenu(reading);
  HyperlinkBtn->installEventFilter(new THintFilter(*this));
  host_->OnSaveVideoPage = [this](int n) { RegisterVideoExtracts(n); };
  InstallVideoCommands();
}

void TElWind::CreateArticleCommands(QMenu* parent) {
  AddKeyedMenuItem(this, parent, "MIPasteArticle", "Paste &article", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N),
                   "Paste an article from the clipboard as a new topic for tomorrow", [this] { PasteArticleClick(); });
  PasteArticle->setToolTip("Paste an article from the clipboard (Ctrl+Alt+N)");
  connect(PasteArticle, &QToolButton::clicked, this, [this] { PasteArticleClick(); });
  PasteArticle->setEnabled(true);
}

std::int32_t TElWind::AddNewTextTopic(std::uint8_t type, std::uint8_t branch) {
  if (CurrentAccessLevel() == alReadOnly) return 0;
  std::int32_t element = 0;
  try {
    // An empty clipboard still gives the new article; its text says what happened.
    const TClipboardArticle pasted = ClipboardArticle();
    std::string article = pasted.Html;
    if (article.empty()) article = kNoClipboardText;
    // The copy names its pictures, stylesheets and links as its page does: from the page's address, so
    // that they are found from the collection too.
    if (!pasted.Address.empty()) article = AbsoluteAddresses(article, pasted.Address);
    element = AppendElement(type, branch, true, true);
    if (element == 0) return 0;
    TComponentData& data = host_->ComponentData();
    if (data.ComponentNo == 0 || (data.GetComponentType(1) != ctRTF && data.GetComponentType(1) != ctHTML))
      ApplyBuiltInLayout(11);
    if (data.ComponentNo == 0) return element;
    const bool html = data.GetComponentType(1) == ctHTML;
    if (!html) HTMLToUTF8Text(std::string(article), article);
    host_->SetComponentText(1, article);
    if (html && !pasted.Address.empty() && db_.TextRegistry) {
      KeepLocalPartsOfPage(*db_.TextRegistry, data.GetTextItem(1), pasted.Address);
      host_->ReloadComponentTexts(1);
    }
    core_->SetModifyStatus(msOwnData);
    host_->SaveEditors();
    SaveElement();
    std::string text = StoredTextOf(*host_, 1);
    const auto length = std::int32_t(std::min<std::size_t>(text_utf8::Length(text), INT32_MAX));
    if (type == std::uint8_t(ElementType::Task) && db_.Tasklist && CollectionSettings.CurrentTasklist > 0) {
      std::string plain;
      HTMLToUTF8Text(text, plain);
      const std::string description = DescribeMail(plain);
      host_->TitleComponent = 0;
      const std::int32_t task = db_.Tasklist->AddTask(element, description, 5.0, length / 1000.0);
      if (task > 0) {
        data.SetTask(task, CollectionSettings.CurrentTasklist, true);
        core_->SetModifyStatus(msOwnData);
        RunParametersDialog(element);
        SetElementTitle(db_.Tasklist->ReadDescription(task));
      }
    }
    db_.SetAFactor(element, NewTopicAFactor(length));
    if (type != std::uint8_t(ElementType::Task)) AdjustTitle();
    if (html)
      if (TWeb* web = PageOf(*host_, 1, false)) web->ScrollTo(0);
    host_->SetComponentState(1, 2);
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding new text topic", &e);
  }
  return element;
}

void TElWind::PasteArticleClick() {
  if (CurrentAccessLevel() != alFullAccess) return;
  if (AddNewTextTopic(std::uint8_t(ElementType::Topic), bkCategory) == 0) return;
  core_->ScheduleInDays(1);
}

std::int32_t TElWind::AddArticleFromClipboard(std::uint8_t type, std::uint8_t branch) {
  ActivateWindow();
  const std::int32_t element = AddNewTextTopic(type, branch);
  if (element == 0) return 0;
  try {
    TComponentData& data = host_->ComponentData();
    if (data.ComponentNo == 0) return element;
    std::string text = StoredTextOf(*host_, 1);
    if (data.GetComponentType(1) == ctHTML) {
      // A forwarded mail loses its fonts, spacing and header block.
      text = FilterHTMLWith(text, "FPE");
      host_->SetComponentText(1, text);
    } else if (data.GetComponentType(1) == ctRTF) {
      std::string plain;
      HTMLToUTF8Text(text, plain);
      host_->SetComponentText(1, plain);
    }
    MakeEMailTag(1);
    host_->SetComponentState(1, 2);
    host_->RemoveTextSelections();
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding new text topic", &e);
  }
  return element;
}

std::int32_t TElWind::AppendArticleElement(std::uint8_t branch, std::uint8_t type) {
  const std::int32_t element = AppendElement(type, branch, false, false);
  if (element == 0) return 0;
  ApplyBuiltInLayout(11);
  if (host_->ComponentData().ComponentNo >= 1) {
    host_->StartEditing(1);
    host_->FocusComponent(1);
  }
  return element;
}

void TElWind::ApplyBuiltInLayout(std::uint8_t n) {
  const std::int32_t element = core_->ElementNo;
  if (element == 0 || CurrentAccessLevel() != alFullAccess) return;
  try {
    SaveElement();
    // A refused write was told where it happened: the layout is left as it is, with no message of its own.
    if (WritesStopped(db_)) return;
    host_->DestroyComponents();
    db_.SetElementTemplate(element, 0);
    TComponentData data(&db_);
    // An element without components has no block yet: it starts from an empty set.
    data.Load(element);
    data.ElementNo = element;
    while (data.ComponentNo > 0) data.DeleteComponent(data.ComponentNo);
    data.SetPredefinedTemplate(n);
    if (!data.Save(element)) {
      if (WritesStopped(db_)) return;
      throw std::runtime_error("Cannot write element #" + std::to_string(element));
    }
    InvalidateComponents(true);
    ActivateElement(false);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set predefined template type", &e);
  }
}

bool TElWind::ArticleLayoutNeeded(std::uint8_t layout) {
  TComponentData& data = host_->ComponentData();
  const int pages = data.CountComponentsOfType(ctHTML);
  switch (layout) {
    case 11: return pages == 0;
    case 12: return pages == 0 || data.CountComponentsOfType(ctImage) == 0;
    case 14: return pages < 2;
    default: return false;
  }
}

void TElWind::EnsureArticleLayout(std::uint8_t layout, bool repeat) {
  if (!ArticleLayoutNeeded(layout)) return;
  ApplyLayoutByType(layout, repeat);
  if (repeat) EnsureArticleLayout(layout, false);
}

void TElWind::ApplyLayoutByType(std::uint8_t layout, bool templateFirst) {
  try {
    if (templateFirst) {
      const char* name = layout == 11 ? "Article" : layout == 12 ? "Article Picture" : layout == 14 ? "YouTube" : "";
      TRegistry* templates = db_.RegistryOfKind(rkTemplate);
      const std::int32_t member = templates && *name ? templates->FindTemplate(name) : 0;
      if (member > 0) {
        LoadTemplate(member, 0);
        return;
      }
    }
    ApplyBuiltInLayout(layout);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot set predefined template type", &e);
  }
}

std::int32_t TElWind::AddHTMLPage(const std::string& html, std::uint8_t branch, bool commitFlag, std::uint8_t layout) {
  std::int32_t element = 0;
  try {
    element = AppendElement(std::uint8_t(ElementType::Topic), branch, commitFlag, true);
    if (element == 0) return 0;
    EnsureArticleLayout(layout, true);
    TComponentData& data = host_->ComponentData();
    int n = 0;
    for (int k = 1; k <= data.ComponentNo && n == 0; ++k)
      if (data.GetComponentType(k) == ctHTML) n = k;
    if (n == 0) {
      ShowError("No HTML components to reuse!");
      return element;
    }
    if (!html.empty()) {
      // The page comes in as the user would write it: edited and focused (no focus in a batch), then
      // given its text, and saved once it has loaded.
      host_->StartEditing(n);
      host_->FocusComponent(n);
      host_->SetComponentText(n, html);
      // A live link's page is what we gave; the site it then loads is never saved back.
      if (LiveLinkAddress(html).empty()) PageOf(*host_, n, true);
      SaveElement();
    }
  } catch (const std::exception& e) {
    ShowErrorWithException("Error adding HTML page", &e);
  }
  return element;
}

std::string TElWind::GetArticleText() {
  try {
    TComponentData& data = host_->ComponentData();
    if (data.ComponentNo == 0) return {};
    const std::uint8_t type = data.GetComponentType(1);
    if (type == ctHTML || type == ctText || type == ctRTF) return StoredTextOf(*host_, 1);
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot retrieve article text", &e);
  }
  return {};
}

bool TElWind::ImportHTMLTopic(std::uint8_t mode, std::uint8_t branch, const std::string& html, std::uint8_t type,
                              std::int32_t* appended) {
  if (appended) *appended = 0;
  const std::int32_t element = AppendArticleElement(branch, type);
  // After a refused write the element stays as the refusal left it (the next opening checks it): no
  // step more, and nothing for the caller to schedule or take back.
  const auto stopped = [&] {
    if (!WritesStopped(db_)) return false;
    if (appended) *appended = 0;
    return true;
  };
  if (element == 0 || stopped()) return false;
  if (appended) *appended = element;
  try {
    std::size_t size = 1000;
    if (mode == 1) {
      const bool on = CollectionSettings.FilterHTML;
      const bool after = FilterHTMLAfterAnswer(on, AskYesNo(FilterHTMLQuestion(on)));
      if (after != on) {
        CollectionSettings.FilterHTML = after;
        db_.WriteSettings();
      }
      const std::int32_t member = ImportComponentFile(1, false, false);
      if (member <= 0) return false;
      size = text_utf8::Length(StoredTextOf(*host_, 1));
    } else {
      host_->SetComponentText(1, html);
      SaveElement();
    }
    if (stopped()) return false;
    std::string title;
    HTMLToAnsiText(html, title);
    if (type == std::uint8_t(ElementType::Task) && db_.Tasklist && CollectionSettings.CurrentTasklist > 0) {
      const std::int32_t task = db_.Tasklist->AddTask(element, "", 1, double(size) / 1000);
      if (task > 0) {
        host_->ComponentData().SetTask(task, CollectionSettings.CurrentTasklist, true);
        core_->SetModifyStatus(msOwnData);
        host_->SetComponentState(1, 2);
        RunParametersDialog(element);
        const std::string description = db_.Tasklist->ReadDescription(task);
        if (!description.empty()) title = description;
      }
    }
    SetElementTitle(title.empty() ? std::string("-") : title);
    if (stopped()) return false;
    db_.SetAFactor(element, NewTopicAFactor(std::int32_t(std::min<std::size_t>(size, INT32_MAX))));
    if (host_->ComponentData().ComponentNo >= 1) host_->SetComponentState(1, 2);
    return true;
  } catch (const std::exception& e) {
    ShowErrorWithException("Cannot import HTML", &e);
    return false;
  }
}

bool TElWind::ImportHTMLFile(std::uint8_t branch, std::uint8_t type, std::int32_t* appended) {
  return ImportHTMLTopic(1, branch, "", type, appended);
}

void TElWind::AddHTMLTopic(const std::string& html, std::uint8_t type, std::uint8_t branch) {
  ImportHTMLTopic(0, branch, html, type);
}

// The main window's commands of new articles and tasks: it shows each item enabled once its
// operation is here.
void RegisterArticleCommands() {
  const auto run = [](auto action) {
    return [action] {
      if (!ElWind) return;
      ElWind->ActivateWindow();
      action(*ElWind);
    };
  };
  const auto pasteArticle = run([](TElWind& w) { w.PasteArticleClick(); });
  RegisterShellCommand("MIAddArticle", pasteArticle);
  const auto addTask = run([](TElWind& w) {
    std::int32_t element = 0, task = 0;
    bool cancelled = false;
    if (w.AddElementWithParameters(element, task, cancelled) && cancelled && w.ElementNo() == element)
      w.DeleteElement(false);
  });
  RegisterShellCommand("ActAddTask", addTask);
  RegisterShellCommand("MIAddHTMLNote", run([](TElWind& w) {
                         if (w.AppendArticleElement(bkCategory, std::uint8_t(ElementType::Topic)) != 0)
                           w.Core().ScheduleInDays(1);
                       }));
  RegisterShellCommand("MIHTMLFile", run([](TElWind& w) {
                         std::int32_t appended = 0;
                         w.ImportHTMLFile(bkCategory, std::uint8_t(ElementType::Topic), &appended);
                         if (appended != 0 && w.ElementNo() == appended) w.Core().ScheduleInDays(1);
                       }));
  RegisterShellCommand("MIAddHTMLFile", run([](TElWind& w) {
                         std::int32_t appended = 0;
                         // Only the element this import appended goes again, never one shown before.
                         if (!w.ImportHTMLFile(bkTasklistCategory, std::uint8_t(ElementType::Task), &appended) &&
                             appended != 0 && w.ElementNo() == appended)
                           w.DeleteElement(false);
                       }));
  RegisterShellCommand("MIAddReadlistArticle", run([](TElWind& w) {
                         w.AddNewTextTopic(std::uint8_t(ElementType::Task), bkTasklistCategory);
                       }));
  RegisterShellCommand("MIEMailCat", run([](TElWind& w) {
                         if (w.AddArticleFromClipboard(std::uint8_t(ElementType::Topic), bkCategory) != 0)
                           w.Core().ScheduleInDays(1);
                       }));
  RegisterShellCommand("MIEMailTask", run([](TElWind& w) {
                         w.AddArticleFromClipboard(std::uint8_t(ElementType::Task), bkTasklistCategory);
                       }));
}
