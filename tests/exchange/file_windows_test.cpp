// The file browser, the folder chooser and the mail window driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>

#include "support/main_window_font.h"
#include "support/open_contents.h"
#include "collection/database.h"
#include "exchange/exchange_fixture.h"
#include "exchange/mail_fixture.h"
#include "element_window/ui/el_wind.h"
#include "exchange/ui/file_browser.h"
#include "exchange/ui/import_txt_dlg.h"
#include "exchange/ui/mail_import_dialog.h"
#include "components/component_data.h"
#include "foundation/ui/document_viewer.h"
#include "foundation/ui/system_ui.h"
#include "registries/registry.h"
#include "foundation/file_browser_rules.h"
#include "foundation/numbers.h"
#include "foundation/progress_box.h"
#include "support/tiny_avi.h"
#include "support/tone_wav.h"

namespace fs = std::filesystem;

namespace {

QStringList Rows(const QListWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
  return rows;
}

// The filter box offers the kind's filter alone: every file is listed by typing the mask.
void ListEveryFile(TFileBrowser& browser) {
  browser.FileNameEdit->setText("*.*");
  browser.accept();
}

class FileBrowserTest : public ::testing::Test {
protected:
  void SetUp() override {
    TFileBrowser::PreviewSounds = false;
    SetProgramFolderForTests(programDir.str());
    fs::create_directories(programDir.File("bin"));
    std::ofstream(dir.File("a.txt")) << "alpha text";
    std::ofstream(dir.File("my.kno.txt")) << "not a collection";
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(QString::fromStdString(dir.File("b.png")));
    fs::create_directories(dir.File("sub"));
  }
  void TearDown() override { SetProgramFolderForTests(""); }
  TFileBrowserRequest Request(std::uint8_t kind, bool open = true, bool multiple = false) {
    TFileBrowserRequest r;
    r.Folder = dir.str();
    r.FileKind = kind;
    r.OpenMode = open;
    r.Multiple = multiple;
    return r;
  }
  TempDir dir, programDir;
  ScriptedSink sink;
};

TEST_F(FileBrowserTest, ListsByKindMovesBetweenFoldersAndResolvesTypedNames) {
  TFileBrowser browser(nullptr, Request(fkText));
  browser.show();
  EXPECT_EQ(Rows(browser.DirBox), (QStringList{"..", "sub"}));
  EXPECT_EQ(Rows(browser.FileBox), (QStringList{"a.txt", "my.kno.txt"}));
  // The window opens under its kind's name, with the first file previewed.
  EXPECT_EQ(browser.windowTitle().toStdString(), "Text files");
  EXPECT_TRUE(browser.RichEdit1->isVisible());
  EXPECT_EQ(browser.RichEdit1->toPlainText(), "alpha text");
  ListEveryFile(browser);
  EXPECT_EQ(Rows(browser.FileBox), (QStringList{"a.txt", "b.png", "my.kno.txt"}));

  // A folder name moves the lists there and keeps the window open.
  browser.FileNameEdit->setText("sub");
  browser.accept();
  EXPECT_TRUE(browser.isVisible());
  EXPECT_EQ(browser.Folder(), dir.File("sub"));
  browser.FileNameEdit->setText("..");
  browser.accept();
  EXPECT_EQ(browser.Folder(), dir.str());
  // A name without extension finds the file that has one.
  browser.FileNameEdit->setText("a");
  browser.accept();
  EXPECT_FALSE(browser.isVisible());
  EXPECT_EQ(browser.result(), QDialog::Accepted);
  EXPECT_EQ(browser.Reply().Result, dir.File("a.txt"));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A button held down says in the status line what it does; let go, the line shows the file again.
TEST_F(FileBrowserTest, ButtonsHeldDownTellWhatTheyDoInTheStatusLine) {
  struct Case {
    const char* name;
    QPushButton* TFileBrowser::*button;
    const char* hint;
  };
  for (const Case& c : {Case{"OK", &TFileBrowser::OK, " Accept file(s) and exit."},
                        Case{"Cancel", &TFileBrowser::Cancel, " Exit"}}) {
    SCOPED_TRACE(c.name);
    TFileBrowser browser(nullptr, Request(fkText));
    browser.show();
    const QString status = browser.StatusBar->text();
    ASSERT_TRUE(status.startsWith(" a.txt, ")) << status.toStdString();
    QPushButton* button = browser.*c.button;
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(browser.StatusBar->text().toStdString(), c.hint);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(browser.StatusBar->text(), status);
  }
  // A left press in the file list tells where its commands are.
  TFileBrowser browser(nullptr, Request(fkText));
  browser.show();
  const QString status = browser.StatusBar->text();
  QWidget* list = browser.FileBox->viewport();
  const QPoint row = browser.FileBox->visualItemRect(browser.FileBox->item(0)).center();
  QTest::mousePress(list, Qt::LeftButton, {}, row);
  EXPECT_EQ(browser.StatusBar->text().toStdString(), " Right mouse button opens a popup menu...");
  QTest::mouseRelease(list, Qt::LeftButton, {}, row);
  EXPECT_EQ(browser.StatusBar->text(), status);
}

// The window opens under the name of its kind of file, whatever it previews first; a kind of no name
// is an unknown type. A file the user then clicks names the window. Standing in for a titled dialog,
// the window keeps that title.
TEST_F(FileBrowserTest, TheWindowIsTitledByItsKindOrByWhatItAsks) {
  const struct {
    std::uint8_t kind;
    const char* title;
    const char* caption;
    const char* clicked;  // the caption once a.txt is clicked; empty: its path
  } cases[] = {{fkGraphic, "", "Graphic files", ""},
               {fkText, "", "Text files", ""},
               {255, "", "Unknown type", ""},
               {255, "Choose an mbox file", "Choose an mbox file", "Choose an mbox file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TFileBrowserRequest r = Request(c.kind);
    r.Title = c.title;
    TFileBrowser browser(nullptr, r);
    browser.show();
    EXPECT_EQ(browser.windowTitle().toStdString(), c.caption);
    ListEveryFile(browser);
    QListWidgetItem* row = browser.FileBox->findItems("a.txt", Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(browser.FileBox->viewport(), Qt::LeftButton, {}, browser.FileBox->visualItemRect(row).center());
    EXPECT_EQ(browser.windowTitle().toStdString(), *c.clicked ? std::string(c.clicked) : dir.File("a.txt"));
  }
}


// Saving under a name typed without an extension adds the extension of the caller's name, also when that
// name is a mask of the files to list; a mask of any extension adds none.
TEST_F(FileBrowserTest, ASavedNameTakesTheExtensionOfTheCallersNameOrMask) {
  const struct {
    const char* start;
    const char* typed;
    const char* saved;
  } cases[] = {{"Noname.sub", "new", "new.sub"},
               {"*.sub", "new", "new.sub"},
               {"*.sub", "new.txt", "new.txt"},
               {"*.*", "new", "new"},
               {"", "new", "new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.typed);
    TFileBrowserRequest r = Request(fkSubset, false);
    r.FileName = c.start;
    TFileBrowser browser(nullptr, r);
    browser.show();
    browser.FileNameEdit->setText(c.typed);
    browser.accept();
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    EXPECT_EQ(browser.Reply().Result, dir.File(c.saved));
  }
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A chooser given a named filter offers that filter alone and lists its files whatever their case.
TEST_F(FileBrowserTest, ANamedFilterIsTheOnlyOneOffered) {
  std::ofstream(dir.File("Noname.tpl")) << "Begin Component #1";
  std::ofstream(dir.File("OLD.TPL")) << "Begin Component #1";
  TFileBrowserRequest r = Request(fkBinary);
  r.FileName = "Noname.tpl";
  r.Title = "Select a template file";
  r.Filter = "Template file|*.TPL";
  TFileBrowser browser(nullptr, r);
  browser.show();
  ASSERT_EQ(browser.FilterBox->count(), 1);
  EXPECT_EQ(browser.FilterBox->itemText(0), "Template file");
  EXPECT_EQ(Rows(browser.FileBox), (QStringList{"Noname.tpl", "OLD.TPL"}));
  EXPECT_EQ(browser.windowTitle(), "Select a template file");
}

// A collection file is previewed as the collection chooser previews it: in the colours of its state.
TEST_F(FileBrowserTest, ACollectionIsPreviewedInTheColoursOfItsState) {
  std::ofstream(dir.File("c.kno"), std::ios::binary) << std::string(950, '\0');
  TFileBrowser browser(nullptr, Request(fkCollection));
  browser.show();
  browser.StatusBar->setText("before");
  browser.PreviewFile(dir.File("c.kno"));
  EXPECT_TRUE(browser.RichEdit1->isVisible());
  EXPECT_NE(browser.RichEdit1->toPlainText().indexOf("MISSING FOLDERS!!!"), -1);
  EXPECT_EQ(browser.RichEdit1->palette().color(QPalette::Base), QColor(255, 0, 0));  // an incomplete collection
  EXPECT_TRUE(browser.RichEdit1->font().bold());
  EXPECT_FALSE(browser.OK->isEnabled());
  // The status line is the preview's to leave alone for a collection.
  EXPECT_EQ(browser.StatusBar->text(), "before");
  // Typing in the name does not give opening the collection back.
  QTest::keyClick(browser.FileNameEdit, Qt::Key_X);
  EXPECT_FALSE(browser.OK->isEnabled());
  // Saving may take a new name: typing one enables OK.
  TFileBrowser saving(nullptr, Request(fkCollection, false));
  saving.show();
  saving.PreviewFile(dir.File("c.kno"));
  ASSERT_FALSE(saving.OK->isEnabled());
  QTest::keyClick(saving.FileNameEdit, Qt::Key_X);
  EXPECT_TRUE(saving.OK->isEnabled());
}

TEST_F(FileBrowserTest, PicturesPreviewMultipleSelectionAndTheRoot) {
  TFileBrowser browser(nullptr, Request(fkGraphic, true, true));
  browser.show();
  ASSERT_EQ(Rows(browser.FileBox), (QStringList{"b.png"}));
  EXPECT_TRUE(browser.ScrollBox1->isVisible());
  EXPECT_FALSE(browser.Image1->pixmap().isNull());
  EXPECT_TRUE(browser.StatusBar->text().endsWith(", 3x2")) << browser.StatusBar->text().toStdString();
  ListEveryFile(browser);
  browser.FileBox->selectAll();
  browser.FileNameEdit->setText("b.png");
  browser.accept();
  EXPECT_EQ(browser.Reply().List,
            (std::vector<std::string>{dir.File("a.txt"), dir.File("b.png"), dir.File("my.kno.txt")}));

}

TEST_F(FileBrowserTest, APictureThatDoesNotLoadSaysWhyAndShowsNothing) {
  std::ofstream(dir.File("empty.jpg"));
  std::ofstream(dir.File("broken.png")) << "not a picture";
  struct Case {
    const char* file;
    std::string message;
  } cases[] = {{"empty.jpg", "Cannot display image!\r\nFile is of zero size\r\nFile: " + dir.File("empty.jpg")},
               {"broken.png", "Cannot load image\r\nFile: " + dir.File("broken.png")}};
  TFileBrowser browser(nullptr, Request(fkGraphic));
  browser.show();
  const QStringList rows = Rows(browser.FileBox);
  for (const Case& c : cases) {
    browser.FileBox->setCurrentRow(int(rows.indexOf("b.png")));
    ASSERT_FALSE(browser.Image1->pixmap().isNull());
    sink.Clear();
    browser.FileBox->setCurrentRow(int(rows.indexOf(c.file)));
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{c.message}) << c.file;
    EXPECT_TRUE(browser.Image1->pixmap().isNull()) << c.file;
  }
}

// Moving to a file of another kind says "Opening file..." in the caption until the preview is in;
// another file of the same kind goes straight to its name.
TEST_F(FileBrowserTest, TheCaptionSaysOpeningWhileAnotherKindOfFileLoads) {
  std::ofstream(dir.File("c.txt")) << "gamma text";
  TFileBrowser browser(nullptr, Request(fkText));
  browser.show();
  ListEveryFile(browser);
  const QStringList rows = Rows(browser.FileBox);
  QStringList captions;
  QObject::connect(&browser, &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
  browser.FileBox->setCurrentRow(int(rows.indexOf("b.png")));
  EXPECT_EQ(captions, (QStringList{"Opening file...", QString::fromStdString(dir.File("b.png"))}));
  captions.clear();
  browser.FileBox->setCurrentRow(int(rows.indexOf("a.txt")));
  EXPECT_EQ(captions, (QStringList{"Opening file...", QString::fromStdString(dir.File("a.txt"))}));
  captions.clear();
  browser.FileBox->setCurrentRow(int(rows.indexOf("c.txt")));
  EXPECT_EQ(captions, (QStringList{QString::fromStdString(dir.File("c.txt"))}));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

TEST_F(FileBrowserTest, SoundsPlayInThePreviewUntilAnotherFileIsFocused) {
  WriteToneWav(dir.File("tone.wav"), 400, 8000, 40, 3000);
  TFileBrowserRequest r = Request(fkSound);
  r.FileKind = 255;
  TFileBrowser browser(nullptr, r);
  browser.show();
  const auto rows = Rows(browser.FileBox);
  browser.FileBox->setCurrentRow(int(rows.indexOf("tone.wav")));
  EXPECT_TRUE(browser.MediaPanel->isVisible());
  EXPECT_GT(browser.ProgressBar->maximum(), 0);
  browser.FileBox->setCurrentRow(int(rows.indexOf("a.txt")));
  EXPECT_FALSE(browser.MediaPanel->isVisible());
  EXPECT_TRUE(browser.RichEdit1->isVisible());
}

// A video tells its picture's size in the status line, as a picture does.
TEST_F(FileBrowserTest, AVideoPlaysInThePreviewAndTheStatusLineGivesItsSize) {
  WriteTinyAvi(dir.File("clip.avi"), 64, 48, 10, 10);
  TFileBrowser browser(nullptr, Request(fkVideo));
  browser.show();
  ASSERT_EQ(Rows(browser.FileBox), (QStringList{"clip.avi"}));
  EXPECT_TRUE(browser.MediaPanel->isVisible());
  EXPECT_TRUE(browser.StatusBar->text().endsWith(", 64x48")) << browser.StatusBar->text().toStdString();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// A sound the player cannot open is reported once, in the player's own words, and shows no player.
TEST_F(FileBrowserTest, ASoundThePlayerCannotOpenIsReportedInItsWords) {
  std::ofstream(dir.File("broken.wav")) << "not a sound at all";
  TFileBrowser browser(nullptr, Request(fkSound));
  browser.show();
  ASSERT_EQ(Rows(browser.FileBox), (QStringList{"broken.wav"}));
  ASSERT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_FALSE(sink.Texts()[0].empty());
  EXPECT_FALSE(browser.MediaPanel->isVisible());
  EXPECT_TRUE(browser.StatusBar->text().startsWith(" broken.wav, ")) << browser.StatusBar->text().toStdString();
}

// The browser speaks in the main window's font, whoever opens it.
TEST_F(FileBrowserTest, TheBrowserTakesTheMainWindowsFont) {
  const TLargerMainWindowFont mainWindow;
  const QFont& font = mainWindow.font;
  TFileBrowser browser(nullptr, Request(fkText));
  EXPECT_EQ(browser.font().pointSize(), font.pointSize());
  EXPECT_EQ(browser.FileBox->font().pointSize(), font.pointSize());
}

TEST_F(FileBrowserTest, TheRootHasNoParentRow) {
  TFileBrowser root(nullptr, Request(fkText));
  root.SetFolder("/");
  EXPECT_FALSE(Rows(root.DirBox).contains(".."));
}

TEST_F(FileBrowserTest, DeletingTestsExtensionsAndFolderModeReturnsAFolder) {
  int collectionDeletes = 0;
  TFileBrowser::DeleteCollectionHook = [&](const std::string&) {
    ++collectionDeletes;
    return false;
  };
  TFileBrowser browser(nullptr, Request(fkText));
  browser.show();
  sink.Answer(mrYes);
  EXPECT_TRUE(browser.DeleteBrowsedFile(dir.File("my.kno.txt"), true));
  EXPECT_EQ(collectionDeletes, 0);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Delete file:\r\n" + dir.File("my.kno.txt")}));
  std::ofstream(dir.File("Org.KNO")) << "x";
  sink.Answer(mrNo);
  EXPECT_FALSE(browser.DeleteBrowsedFile(dir.File("Org.KNO"), false));
  EXPECT_EQ(collectionDeletes, 1);
  EXPECT_TRUE(fs::exists(dir.File("Org.KNO")));
  TFileBrowser::DeleteCollectionHook = nullptr;

  TFileBrowserRequest r = Request(fkText);
  TFileBrowser chooser(nullptr, r, true);
  chooser.show();
  EXPECT_FALSE(chooser.FileBox->isEnabled());
  chooser.FileNameEdit->setText("sub");
  chooser.accept();
  EXPECT_EQ(chooser.Reply().Result, dir.File("sub"));
}

// Records the captions of the progress boxes shown.
std::vector<std::string> boxCaptions;
class TRecordingBox : public IProgressView {
public:
  void ShowBox(const std::string& caption) override { boxCaptions.push_back(caption); }
  void Refresh(const TProgressBox&) override {}
  bool PollCancel() override { return false; }
  void HideBox() override {}
};
std::unique_ptr<IProgressView> MakeRecordingBox() { return std::make_unique<TRecordingBox>(); }

// Runs the browser as the choosers do (modally); drive gets the active window.
TFileBrowserReply RunBrowser(const TFileBrowserRequest& request, const std::function<void(TFileBrowser&)>& drive) {
  QTimer::singleShot(0, [&] {
    auto* browser = qobject_cast<TFileBrowser*>(QApplication::activeModalWidget());
    if (!browser) {
      ADD_FAILURE() << "no file browser";
      return;
    }
    if (!QTest::qWaitForWindowActive(browser, 60000)) ADD_FAILURE() << "the browser never became active";
    drive(*browser);
    if (browser->isVisible()) browser->reject();
  });
  return RunFileBrowser(request);
}

void DoubleClickRow(QListWidget* list, const QString& name) {
  const QList<QListWidgetItem*> rows = list->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1) << name.toStdString();
  const QPoint at = list->visualItemRect(rows[0]).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Saving: the name the caller gave stays in the edit when another folder opens, so OK saves under it
// there; no file of that folder is taken in its place. Opening: the keys move in the file list at
// once and the edit follows the focused file.
TEST_F(FileBrowserTest, SavingKeepsItsNameInAnotherFolderAndOpeningStartsInTheList) {
  std::ofstream(dir.File("sub/existing.txt")) << "keep me";
  TFileBrowserRequest save = Request(fkText, false);
  save.FileName = "new.txt";
  std::string edit;
  bool editFocused = false;
  const TFileBrowserReply saved = RunBrowser(save, [&](TFileBrowser& b) {
    editFocused = QApplication::focusWidget() == b.FileNameEdit;
    DoubleClickRow(b.DirBox, "sub");
    edit = b.FileNameEdit->text().toStdString();
    QTest::mouseClick(b.OK, Qt::LeftButton);
  });
  EXPECT_TRUE(editFocused);
  EXPECT_EQ(edit, "new.txt");
  EXPECT_EQ(saved.Result, dir.File("sub/new.txt"));

  QString listBase, dirBase, editBase;
  std::string started;
  TFileBrowserRequest open = Request(fkText);
  open.FileName = "*.txt";
  const TFileBrowserReply opened = RunBrowser(open, [&](TFileBrowser& b) {
    ASSERT_EQ(QApplication::focusWidget(), b.FileBox);
    started = b.FileNameEdit->text().toStdString();
    // The focused control shows the window colour, the others the button face.
    listBase = b.FileBox->palette().color(QPalette::Base).name();
    dirBase = b.DirBox->palette().color(QPalette::Base).name();
    editBase = b.FileNameEdit->palette().color(QPalette::Base).name();
    QTest::keyClick(b.FileBox, Qt::Key_Down);
    edit = b.FileNameEdit->text().toStdString();
    QTest::keyClick(b.FileBox, Qt::Key_Return);
  });
  const QPalette standard = QApplication::palette();
  EXPECT_EQ(listBase, standard.color(QPalette::Base).name());
  EXPECT_EQ(dirBase, standard.color(QPalette::Button).name());
  EXPECT_EQ(editBase, standard.color(QPalette::Button).name());
  EXPECT_EQ(started, "*.txt");
  EXPECT_EQ(edit, "my.kno.txt");
  EXPECT_EQ(opened.Result, dir.File("my.kno.txt"));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// Moving in the file list selects the whole name in the edit, so that typing replaces it: in open mode
// the name of the focused file, in save mode the caller's name.
TEST_F(FileBrowserTest, MovingInTheListSelectsTheWholeName) {
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open);
    TFileBrowserRequest r = Request(fkText, open);
    if (!open) r.FileName = "new.txt";
    QString text, selected;
    RunBrowser(r, [&](TFileBrowser& b) {
      b.FileBox->setFocus();
      QTest::keyClick(b.FileBox, Qt::Key_Down);
      text = b.FileNameEdit->text();
      selected = b.FileNameEdit->selectedText();
    });
    EXPECT_EQ(text.toStdString(), open ? "my.kno.txt" : "new.txt");
    EXPECT_EQ(selected.toStdString(), text.toStdString());
  }
}

// In multiple mode two selected files or more are summed up in the status line; with the list focused the
// caption says how many are imported, and fewer than two show the focused file again. Let go on OK, the
// line sums up the selection with its size and the caption stays.
TEST_F(FileBrowserTest, AMultipleSelectionIsSummedUpInTheStatusLine) {
  QString caption, status, single, captionAfterOK, statusAfterOK;
  RunBrowser(Request(fkText, true, true), [&](TFileBrowser& b) {
    b.FileBox->setFocus();
    QTest::keyClick(b.FileBox, Qt::Key_Down, Qt::ShiftModifier);
    caption = b.windowTitle();
    status = b.StatusBar->text();
    QTest::keyClick(b.FileBox, Qt::Key_Space, Qt::ControlModifier);  // the focused row leaves the selection
    single = b.StatusBar->text();
    QTest::keyClick(b.FileBox, Qt::Key_Space, Qt::ControlModifier);
    b.setWindowTitle("Before");
    QTest::mousePress(b.OK, Qt::LeftButton);
    QTest::mouseRelease(b.OK, Qt::LeftButton, {}, QPoint(-5, -5));  // let go beside it: no click
    captionAfterOK = b.windowTitle();
    statusAfterOK = b.StatusBar->text();
  });
  const QString summary = " Selected: 2 files, " + QString::fromStdString(SizeToText(10 + 16));
  EXPECT_EQ(caption.toStdString(), "Import 2 selected files");
  EXPECT_EQ(status.toStdString(), summary.toStdString());
  EXPECT_TRUE(single.startsWith(" my.kno.txt, ")) << single.toStdString();
  EXPECT_EQ(captionAfterOK.toStdString(), "Before");
  EXPECT_EQ(statusAfterOK.toStdString(), summary.toStdString());
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
}

// The right button opens the list's menu on the row under the mouse; its Rename renames that file.
// Several files selected with the keys are deleted together after one question, in any mode.
TEST_F(FileBrowserTest, TheListsMenuRenamesAndSeveralSelectedFilesAreDeletedTogether) {
  QStringList items, keys, rows, afterDelete;
  RunBrowser(Request(fkText), [&](TFileBrowser& b) {
    const QPoint at = b.FileBox->visualItemRect(b.FileBox->item(1)).center();
    QTest::mouseClick(b.FileBox->viewport(), Qt::RightButton, {}, at);
    ASSERT_TRUE(b.BrowserMenu->isVisible());
    for (QAction* a : b.BrowserMenu->actions()) {
      items << a->text();
      keys << a->shortcut().toString();
    }
    sink.AnswerInput("renamed.txt");
    QTest::mouseClick(b.BrowserMenu, Qt::LeftButton, {}, b.BrowserMenu->actionGeometry(b.MIRename).center());
    rows = Rows(b.FileBox);
    // The menu's key works without the menu, once (cancelled here).
    QTest::keyClick(b.FileBox, Qt::Key_F6);
    b.FileBox->setFocus();
    b.FileBox->setCurrentRow(0);
    QTest::keyClick(b.FileBox, Qt::Key_Down, Qt::ShiftModifier);
    sink.Answer(mrYes);
    QTest::keyClick(b.FileBox, Qt::Key_Delete);
    afterDelete = Rows(b.FileBox);
  });
  EXPECT_EQ(items, (QStringList{"Preview", "View", "Edit", "Rename"}));
  EXPECT_EQ(keys, (QStringList{"F5", "F3", "F9", "F6"}));
  EXPECT_EQ(rows, (QStringList{"a.txt", "renamed.txt"}));
  EXPECT_TRUE(afterDelete.isEmpty()) << afterDelete.join(",").toStdString();
  EXPECT_FALSE(fs::exists(dir.File("a.txt")));
  EXPECT_EQ(sink.prompts, (std::vector<std::string>{"Change filename|New name:|my.kno.txt",
                                                     "Change filename|New name:|renamed.txt"}));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Delete 2 selected files?"}));
}

// Ticking Preview on brings the focus to the file list it previews; F6 renames from the list only.
TEST_F(FileBrowserTest, PreviewFocusesTheListAndF6RenamesOnlyFromIt) {
  bool listFocused = false;
  RunBrowser(Request(fkText, false), [&](TFileBrowser& b) {
    ASSERT_EQ(QApplication::focusWidget(), b.FileNameEdit);
    QTest::mouseClick(b.PreviewBox, Qt::LeftButton);
    ASSERT_FALSE(b.PreviewBox->isChecked());
    b.FileNameEdit->setFocus();
    QTest::mouseClick(b.PreviewBox, Qt::LeftButton);
    listFocused = QApplication::focusWidget() == b.FileBox;
    b.FileNameEdit->setFocus();
    QTest::keyClick(b.FileNameEdit, Qt::Key_F6);
    EXPECT_TRUE(sink.prompts.empty());
    b.FileBox->setFocus();
    QTest::keyClick(b.FileBox, Qt::Key_F6);
  });
  EXPECT_TRUE(listFocused);
  EXPECT_EQ(sink.prompts.size(), 1u) << ::testing::PrintToString(sink.prompts);
}

// A small window drops its status line first, then the options, the folder line and the bottom panel;
// a narrow one its labels.
TEST_F(FileBrowserTest, ASmallWindowDropsItsPanels) {
  TFileBrowser browser(nullptr, Request(fkText));
  browser.show();
  struct Case {
    int width, height;
    bool status, options, top, bottom, labels;
  } cases[] = {{600, 500, true, true, true, true, true},   {600, 390, false, true, true, true, true},
               {600, 340, false, false, true, true, true}, {600, 290, false, false, false, true, true},
               {600, 221, false, false, false, true, true}, {600, 220, false, false, false, false, true},
               {400, 500, true, true, true, true, false}};
  for (const Case& c : cases) {
    browser.resize(c.width, c.height);
    QApplication::processEvents();
    SCOPED_TRACE(std::to_string(browser.width()) + "x" + std::to_string(browser.height()));
    EXPECT_EQ(browser.StatusBar->isVisible(), c.status);
    EXPECT_EQ(browser.OptionPanel->isVisible(), c.options);
    EXPECT_EQ(browser.TopPanel->isVisible(), c.top);
    EXPECT_EQ(browser.BottomPanel->isVisible(), c.bottom);
    EXPECT_EQ(browser.LabelPanel->isVisible(), c.labels && c.bottom);
  }
  // The file list takes 35% of the room beside the preview, 60% without it, never under 240.
  const auto share = [&] {
    const QList<int> sizes = browser.Splitter1->sizes();
    return double(sizes.value(1)) / double(sizes.value(0) + sizes.value(1) + sizes.value(2));
  };
  browser.PreviewBox->setChecked(false);
  browser.resize(1000, 500);
  QApplication::processEvents();
  EXPECT_NEAR(share(), 0.6, 0.01);
  browser.PreviewBox->setChecked(true);
  browser.resize(1200, 500);
  QApplication::processEvents();
  EXPECT_NEAR(share(), 0.35, 0.01);
  browser.resize(600, 500);
  QApplication::processEvents();
  EXPECT_NEAR(browser.Splitter1->sizes().value(1), 240, 2);
}

// The kind's filter is the only one; a rich text file previews formatted; the status line gives the
// date in the short date and long time of the system's formats.
TEST_F(FileBrowserTest, OneFilterFormattedRichTextAndTheSystemsDateInTheStatusLine) {
  std::ofstream(dir.File("r.rtf")) << R"({\rtf1\ansi {\b Bold words} and plain})";
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 14;
  when.tm_min = 7;
  when.tm_sec = 9;
  when.tm_isdst = -1;
  const auto stamp = std::chrono::system_clock::from_time_t(std::mktime(&when));
  fs::last_write_time(dir.File("a.txt"), std::chrono::file_clock::from_sys(stamp));
  TFileBrowser browser(nullptr, Request(fkText));
  browser.show();
  EXPECT_EQ(browser.FilterBox->count(), 1);
  EXPECT_TRUE(browser.StatusBar->text().startsWith(" a.txt, 2024-03-05 14:07:09, "))
      << browser.StatusBar->text().toStdString();
  browser.FileBox->setCurrentRow(int(Rows(browser.FileBox).indexOf("r.rtf")));
  EXPECT_EQ(browser.RichEdit1->toPlainText().trimmed(), "Bold words and plain");
  QTextCursor cursor(browser.RichEdit1->document());
  cursor.setPosition(browser.RichEdit1->toPlainText().indexOf("Bold") + 1);
  EXPECT_GE(cursor.charFormat().fontWeight(), QFont::Bold);
  cursor.setPosition(browser.RichEdit1->toPlainText().indexOf("plain") + 1);
  EXPECT_LT(cursor.charFormat().fontWeight(), QFont::Bold);
}

class MailWindowTest : public ExchangeTest {
 protected:
  // The HTML of a topic's first component.
  std::string PageOf(std::int32_t n) {
    TComponentData set(&db);
    set.Load(n);
    std::string text;
    set.GetComponentHTML(1, text);
    return text;
  }
  // The imported topic of that title among the children of an import node.
  std::int32_t ChildTitled(std::int32_t node, const std::string& part) {
    for (const std::int32_t n : Children(node)) {
      std::string title;
      db.GetTitle(n, false, title);
      if (title.find(part) != std::string::npos) return n;
    }
    return 0;
  }
  // Imports all listed mail, answering Yes; the import node.
  std::int32_t ImportAllOf(TImportMailDlg& dialog) {
    std::int32_t node = 0;
    dialog.AfterImport = [&](std::int32_t n) { node = n; };
    sink.Clear();
    sink.Answer(mrYes);
    QTest::mouseClick(dialog.ImportAll, Qt::LeftButton);
    dialog.AfterImport = nullptr;
    return node;
  }
  static int RowOf(const QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == text) return i;
    return -1;
  }
  // The sample Maildir "Mail" with its archive ".Archive", kept as the collection's mail folders.
  TMailFolders MailWithArchive() {
    mail_fixture::MakeMaildir(dir.path() / "Mail");
    TMailFolders folders{dir.File("Mail"), dir.File("Mail"), dir.File("Mail/.Archive")};
    EXPECT_TRUE(TMailFolder::CreateMaildir(folders.Archive));
    SaveMailFolders(db, folders);
    return folders;
  }
};

TEST_F(MailWindowTest, AMailFolderNotMadeYetIsSaidInTheWindowNotInAnErrorBox) {
  SaveMailFolders(db, TMailFolders{dir.File("Maildir"), dir.File("Maildir"), dir.File("Maildir/.Archive")});
  TImportMailDlg dialog(db);
  dialog.show();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  EXPECT_TRUE(dialog.Preview->toPlainText().startsWith(QString::fromStdString("Mail folder not found: " + dir.File("Maildir"))));
  EXPECT_EQ(dialog.Senders->count(), 0);
  EXPECT_FALSE(fs::exists(dir.File("Maildir")));
}

// An archive that is not there and is no Maildir subfolder to make (a folder elsewhere, perhaps mistyped).
// Without an archive the mail comes in all the same; that it stays in the folder is said once.
TEST_F(MailWindowTest, ImportAllWithoutAnArchiveImportsAndSaysTheMailStays) {
  mail_fixture::MakeMaildir(dir.path() / "Mail");
  SaveMailFolders(db, TMailFolders{dir.File("Mail"), dir.File("Mail"), dir.File("Gone/Archive")});
  const std::int32_t count = db.ElementCount();
  TImportMailDlg dialog(db);
  dialog.show();
  ASSERT_EQ(dialog.Senders->count(), 3);
  const std::int32_t node = ImportAllOf(dialog);
  ASSERT_GT(node, 0);
  EXPECT_EQ(Children(node).size(), 3u);
  EXPECT_EQ(db.ElementCount(), count + 4);
  ASSERT_EQ(sink.Texts().size(), 2u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts()[1], "The archive folder does not exist or is not a mail folder\r\nFolder: " +
                                 dir.File("Gone/Archive") + "\r\nThe imported mail stays in the import folder");
  EXPECT_EQ(dialog.Senders->count(), 3);
}

TEST_F(MailWindowTest, ListsImportsArchivesAndImportsAll) {
  const TMailFolders folders = MailWithArchive();
  std::vector<std::int32_t> shown;
  TImportMailDlg dialog(db);
  dialog.AfterImport = [&](std::int32_t n) { shown.push_back(n); };
  dialog.show();
  ASSERT_EQ(Rows(dialog.Senders), (QStringList{"Carl", "J\u00fcrgen M\u00fcller", "Dora"}));
  EXPECT_EQ(Rows(dialog.Subjects), (QStringList{"<plans> & dates", "Gr\u00fc\u00dfe <b>aus</b> K\u00f6ln", "inner"}));
  EXPECT_EQ(dialog.FromLabel->text(), "From: (3)");
  EXPECT_EQ(dialog.From->text(), "From: Carl");
  EXPECT_EQ(dialog.Sent->text(), "Sent: Mar 04, 2024");
  EXPECT_TRUE(dialog.Preview->toPlainText().startsWith("Line one <i>not markup</i>"));

  // One mail, due in the days asked for; its row goes, the mail stays in the folder.
  dialog.Subjects->setCurrentRow(1);
  sink.AnswerInterval(7);
  dialog.ImportClick();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(db.IsMemorized(shown[0]));
  EXPECT_EQ(Rows(dialog.Senders), (QStringList{"Carl", "Dora"}));

  // The count no longer matches the folder: the list is read again first.
  sink.Answer(mrYes);
  dialog.ImportAllClick();
  EXPECT_EQ(sink.Last(), "Inbox mail count is different from the loaded mail count");
  ASSERT_EQ(dialog.Senders->count(), 3);
  dialog.Senders->setCurrentRow(1);
  dialog.ToArchiveClick();
  EXPECT_EQ(Rows(dialog.Senders), (QStringList{"Carl", "Dora"}));
  // A mail moved elsewhere leaves the list; a folder that is no Maildir is refused.
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("Mail/.Later")));
  std::string picked = dir.File("Mail/.Later");
  FolderDialogHook = [&](std::string& path) {
    path = picked;
    return true;
  };
  dialog.Senders->setCurrentRow(1);
  dialog.MoveClick();
  EXPECT_EQ(Rows(dialog.Senders), (QStringList{"Carl"}));
  picked = dir.str();
  dialog.MoveClick();
  EXPECT_EQ(sink.Last().rfind("Not a Maildir folder", 0), 0u);
  FolderDialogHook = nullptr;
  EXPECT_EQ(Rows(dialog.Senders), (QStringList{"Carl"}));
  sink.Clear();
  sink.Answer(mrYes);
  boxCaptions.clear();
  SetProgressViewFactory(&MakeRecordingBox);
  dialog.ImportAllClick();
  SetProgressViewFactory(nullptr);
  EXPECT_EQ(boxCaptions, (std::vector<std::string>{"Importing mail", "Archiving mail"}));
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Are you sure you want to import all mail?"}));
  EXPECT_EQ(dialog.Senders->count(), 0);
  EXPECT_EQ(dialog.From->text(), "From:");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(Children(shown[1]).size(), 1u);
  std::string error;
  EXPECT_EQ(TMailFolder::Open(folders.Archive, error)->List().size(), 2u);
  EXPECT_EQ(TMailFolder::Open(dir.File("Mail/.Later"), error)->List().size(), 1u);
}

// The progress box of Import all, telling the test each time it is painted.
std::function<void()> onBoxRefresh;
class TWatchedBox : public IProgressView {
public:
  void ShowBox(const std::string&) override {}
  void Refresh(const TProgressBox&) override {
    if (onBoxRefresh) onBoxRefresh();
  }
  bool PollCancel() override { return false; }
  void HideBox() override {}
};
std::unique_ptr<IProgressView> MakeWatchedBox() { return std::make_unique<TWatchedBox>(); }

// Import all takes the mail in the order of the list the user sorted, not the folder's, and shows each
// mail in the window while it comes in.
TEST_F(MailWindowTest, ImportAllFollowsTheSortedListAndShowsEachMail) {
  MailWithArchive();
  TImportMailDlg dialog(db);
  dialog.show();
  ASSERT_EQ(Rows(dialog.Senders), (QStringList{"Carl", "J\u00fcrgen M\u00fcller", "Dora"}));
  QTest::mouseClick(dialog.SortSenders, Qt::LeftButton);
  dialog.Senders->setFocus();
  ASSERT_EQ(Rows(dialog.Senders), (QStringList{"Carl", "Dora", "J\u00fcrgen M\u00fcller"}));
  QStringList seen;
  onBoxRefresh = [&] {
    if (seen.isEmpty() || seen.back() != dialog.From->text()) seen.push_back(dialog.From->text());
  };
  SetProgressViewFactory(&MakeWatchedBox);
  const std::int32_t node = ImportAllOf(dialog);
  SetProgressViewFactory(nullptr);
  onBoxRefresh = nullptr;
  ASSERT_GT(node, 0);
  const QStringList order{"From: Carl", "From: Dora", "From: J\u00fcrgen M\u00fcller"};
  EXPECT_EQ(seen.mid(0, 3), order);
  const std::vector<std::int32_t> topics = Children(node);
  ASSERT_EQ(topics.size(), 3u);
  for (std::size_t i = 0; i < topics.size(); ++i) {
    std::string title;
    db.GetTitle(topics[i], false, title);
    EXPECT_EQ(QString::fromStdString(title).section(' ', 0, 0), order[int(i)].section(' ', 1, 1)) << title;
  }
}

// The file browser belongs to the element window (and is centred over it), whichever window is active.
TEST_F(MailWindowTest, TheFileBrowserBelongsToTheElementWindow) {
  TElWind window(db);
  window.setGeometry(200, 150, 900, 700);
  window.show();
  QWidget other;
  other.setGeometry(0, 0, 300, 200);
  other.show();
  other.activateWindow();
  ElWind = &window;
  QWidget* owner = nullptr;
  TFileBrowserRequest request;
  request.Folder = dir.str();
  RunBrowser(request, [&](TFileBrowser& b) {
    owner = b.parentWidget();
  });
  ElWind = nullptr;
  EXPECT_EQ(owner, &window);
}

// The keys work in the lists: the senders have the focus at opening, Tab switches to the subjects and
// back, the list with the focus is white and the other silver, and a mail imported from a list leaves
// that list with the focus on the next mail.
TEST_F(MailWindowTest, TheListsKeepTheKeysAndTabSwitchesBetweenThem) {
  MailWithArchive();
  TImportMailDlg dialog(db);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
  ASSERT_EQ(dialog.Senders->count(), 3);
  const QColor silver(192, 192, 192);
  EXPECT_EQ(dialog.focusWidget(), dialog.Senders);
  EXPECT_EQ(dialog.Senders->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(dialog.Subjects->palette().color(QPalette::Base), silver);
  QTest::keyClick(dialog.Senders, Qt::Key_Tab);
  EXPECT_EQ(dialog.focusWidget(), dialog.Subjects);
  EXPECT_EQ(dialog.Senders->palette().color(QPalette::Base), silver);
  EXPECT_EQ(dialog.Subjects->palette().color(QPalette::Base), QColor(Qt::white));
  QTest::keyClick(dialog.Subjects, Qt::Key_Down);
  EXPECT_EQ(dialog.Subjects->currentRow(), 1);
  EXPECT_EQ(dialog.Senders->currentRow(), 1);
  QTest::keyClick(dialog.Subjects, Qt::Key_Tab);
  EXPECT_EQ(dialog.focusWidget(), dialog.Senders);
  QTest::keyClick(dialog.Senders, Qt::Key_Tab);
  sink.AnswerInterval(3);
  QTest::mouseClick(dialog.Import, Qt::LeftButton);
  ASSERT_EQ(dialog.Subjects->count(), 2);
  EXPECT_EQ(dialog.focusWidget(), dialog.Subjects);
  EXPECT_EQ(dialog.Subjects->currentRow(), 1);
}

// Mail that arrives while Import all runs stays in the folder, and the user is told; the imported mail
// goes to the archive all the same, so that the next Import all does not bring it a second time.
// Mail arriving meanwhile makes the folder hold more than was imported: the user is warned and
// reviews the folder; nothing is archived behind the warning.
TEST_F(MailWindowTest, MailArrivingDuringImportAllLeavesTheFolderForTheUsersReview) {
  const TMailFolders folders = MailWithArchive();
  TImportMailDlg dialog(db);
  dialog.AfterImport = [&](std::int32_t) {
    mail_fixture::Write(dir.path() / "Mail" / "new" / "1709900000.M9P1.host", mail_fixture::kPlain);
  };
  dialog.show();
  ASSERT_EQ(dialog.Senders->count(), 3);
  sink.Clear();
  sink.Answer(mrYes);
  dialog.ImportAllClick();
  ASSERT_EQ(sink.Texts().size(), 2u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts()[1],
            "Warning! Some mail NOT imported!\r\nEither newly arrived or unimportable\r\nMail imported: 3\r\n"
            "Mail in the folder: 4\r\nPlease review and archive manually");
  std::string error;
  EXPECT_TRUE(TMailFolder::Open(folders.Archive, error)->List().empty());
  EXPECT_EQ(TMailFolder::Open(folders.Import, error)->List().size(), 4u);
  EXPECT_EQ(dialog.Senders->count(), 4);
}

// A mail of several texts side by side brings every one of them, in its order, into the topic and the
// preview: the plain texts, the HTML one, and those sent as base64 or quoted-printable in another charset.
TEST_F(MailWindowTest, EveryTextOfAMailComesIntoTheTopicAndThePreview) {
  const TMailFolders folders = MailWithArchive();
  mail_fixture::Write(dir.path() / "Mail" / "cur" / "1709805600.M5P1.host:2,S", mail_fixture::kFiveTexts);
  TImportMailDlg dialog(db);
  dialog.show();
  const int row = RowOf(dialog.Senders, "Gil");
  ASSERT_GE(row, 0);
  dialog.Senders->setCurrentRow(row);
  const std::string preview = dialog.Preview->toPlainText().toStdString();
  const std::vector<std::string> texts = {"First, plain", "Second, HTML", "Third, sent as base64",
                                          "Fourth, caf\xC3\xA9", "Fifth, last"};
  std::size_t at = 0;
  for (const std::string& text : texts) {
    at = preview.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << " in " << preview;
  }
  const std::int32_t node = ImportAllOf(dialog);
  ASSERT_GT(node, 0) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Are you sure you want to import all mail?"}));
  const std::int32_t topic = ChildTitled(node, "five texts");
  ASSERT_GT(topic, 0);
  const std::string page = PageOf(topic);
  at = 0;
  for (const std::string& text : {std::string("First, plain"), std::string("Second, <b>HTML</b>"),
                                  std::string("Third, sent as base64"), std::string("Fourth, caf\xC3\xA9"),
                                  std::string("Fifth, last")}) {
    at = page.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << " in " << page;
  }
}

// The messages a digest carries come in whole, each as its own file: also the one sent as base64, the one
// whose head follows the delimiter at once and the one that is a head only.
TEST_F(MailWindowTest, EveryMessageADigestCarriesIsKeptWithItsText) {
  MailWithArchive();
  mail_fixture::Write(dir.path() / "Mail" / "cur" / "1709892000.M6P1.host:2,S", mail_fixture::kDigest);
  TImportMailDlg dialog(db);
  dialog.show();
  const std::int32_t node = ImportAllOf(dialog);
  ASSERT_GT(node, 0);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Are you sure you want to import all mail?"}));
  const std::int32_t topic = ChildTitled(node, "Digest of five");
  ASSERT_GT(topic, 0);
  EXPECT_NE(PageOf(topic).find("Today's topics: five"), std::string::npos);
  TComponentData set(&db);
  ASSERT_TRUE(set.Load(topic));
  ASSERT_EQ(set.ComponentNo, 6);
  const char* const numbers[] = {"one", "two", "three", "four", "five"};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(numbers[k]);
    ASSERT_EQ(set.GetComponentType(k + 2), ctBinary);
    std::string file;
    int status = 0;
    std::int32_t member = set.GetRegistryMember(k + 2, rkBinary);
    db.BinaryRegistry->GetMemberFile(member, 0, file, false, status);
    ASSERT_FALSE(file.empty());
    const std::string message = Read(file);
    EXPECT_EQ(message.rfind("From: ", 0), 0u) << message;
    EXPECT_NE(message.find(std::string("Subject: Digest ") + numbers[k]), std::string::npos) << message;
    if (k < 4) { EXPECT_NE(message.find(std::string("\r\n\r\nbody ") + numbers[k]), std::string::npos) << message; }
  }
}

// A mail that cannot be read stays in the folder, named in the one message after the run; what came in
// is archived all the same. A mail with headers and an empty body comes in as its header and an empty
// paragraph, from a Maildir and from an mbox file alike.
TEST_F(MailWindowTest, AMailThatCannotBeReadIsNamedAndTheRestComesInAndWaitsForReview) {
  const std::string broken = "garbage before the head\r\nSubject: broken\r\n\r\nbody\r\n";
  for (const bool mbox : {false, true}) {
    SCOPED_TRACE(mbox ? "mbox" : "Maildir");
    TMailFolders folders;
    if (mbox) {
      mail_fixture::Write(dir.path() / "saved.mbox",
                          mail_fixture::Mbox() + "From fay@example.org Sat Mar  9 08:00:00 2024\n" +
                              mail_fixture::kEmptyBody + "\n" + "From x@example.org Sat Mar  9 09:00:00 2024\n" +
                              broken + "\n");
      folders = {dir.File("Mail"), dir.File("saved.mbox"), dir.File("Mail/.Archive")};
      SaveMailFolders(db, folders);
    } else {
      folders = MailWithArchive();
      mail_fixture::Write(dir.path() / "Mail" / "new" / "1709971200.M7P1.host", mail_fixture::kEmptyBody);
      mail_fixture::Write(dir.path() / "Mail" / "new" / "1709974800.M8P1.host", broken);
    }
    TImportMailDlg dialog(db);
    dialog.show();
    const int rows = dialog.Senders->count();
    ASSERT_EQ(rows, mbox ? 4 : 5);
    const std::int32_t node = ImportAllOf(dialog);
    ASSERT_GT(node, 0);
    ASSERT_EQ(sink.Texts().size(), 2u) << ::testing::PrintToString(sink.Texts());
    EXPECT_EQ(sink.Texts()[1], "Warning! Some mail NOT imported!\r\nEither newly arrived or unimportable\r\nMail imported: " +
                                   std::to_string(rows - 1) +
                                   "\r\nMail in the folder: " + std::to_string(rows) +
                                   "\r\nPlease review and archive manually\r\n\r\n"
                                   "Mail that could not be read:\r\n   broken");
    EXPECT_EQ(Children(node).size(), std::size_t(rows - 1));
    const std::int32_t empty = ChildTitled(node, "nothing to say");
    ASSERT_GT(empty, 0);
    const std::string page = PageOf(empty);
    EXPECT_NE(page.find("<strong>nothing to say</strong>"), std::string::npos) << page;
    std::string error;
    if (!mbox) {
      // Nothing is archived while the folder holds mail that did not come in.
      EXPECT_TRUE(TMailFolder::Open(folders.Archive, error)->List().empty());
      EXPECT_EQ(TMailFolder::Open(folders.Import, error)->List().size(), std::size_t(rows));
      EXPECT_EQ(dialog.Senders->count(), rows);
    }
  }
}

// "Mail folder..." lets the user choose first: the chooser starts in a folder that is there, asking
// nothing about a mail folder the user does not have. The archive then follows the chosen mail (its
// ".Archive" subfolder) and is made when Import all first needs it.
TEST_F(MailWindowTest, TheMailFolderIsChosenFirstAndItsArchiveIsMadeWhenNeeded) {
  SaveMailFolders(db, TMailFolders{dir.File("Maildir"), dir.File("Maildir"), dir.File("Maildir/.Archive")});
  mail_fixture::MakeMaildir(dir.path() / "mail" / "inbox");
  std::string started;
  std::size_t asked = 0;
  FolderDialogHook = [&](std::string& path) {
    started = path;
    asked = sink.Texts().size();
    path = dir.File("mail/inbox");
    return true;
  };
  TImportMailDlg dialog(db);
  dialog.show();
  sink.Clear();
  QTest::mouseClick(dialog.PickInbox, Qt::LeftButton);
  FolderDialogHook = nullptr;
  EXPECT_EQ(asked, 0u);
  EXPECT_EQ(started, dir.str());
  EXPECT_FALSE(fs::exists(dir.File("Maildir")));
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  ASSERT_EQ(dialog.Senders->count(), 3);
  const std::string archive = dir.File("mail/inbox/.Archive");
  EXPECT_EQ(dialog.ArchiveFolder->text().toStdString(), archive);
  EXPECT_FALSE(fs::exists(archive));

  const std::int32_t node = ImportAllOf(dialog);
  ASSERT_GT(node, 0);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Are you sure you want to import all mail?"}));
  std::string error;
  ASSERT_TRUE(TMailFolder::IsMaildir(archive));
  EXPECT_EQ(TMailFolder::Open(archive, error)->List().size(), 3u);
  EXPECT_TRUE(TMailFolder::Open(dir.File("mail/inbox"), error)->List().empty());
  // The choice is kept for the next opening.
  const TMailFolders kept = LoadMailFolders(db);
  EXPECT_EQ(kept.Root, dir.File("mail/inbox"));
  EXPECT_EQ(kept.Import, dir.File("mail/inbox"));
  EXPECT_EQ(kept.Archive, archive);
}

// View hands the mail to the desktop's mail program; where the desktop has none, the program's own viewer
// shows it (header, attachments named, body), with no message.
TEST_F(MailWindowTest, ViewShowsTheMailInTheProgramsOwnViewerWhenTheDesktopHasNoMailProgram) {
  MailWithArchive();
  TImportMailDlg dialog(db);
  dialog.show();
  const int row = RowOf(dialog.Senders, "J\u00fcrgen M\u00fcller");
  ASSERT_GE(row, 0);
  dialog.Senders->setCurrentRow(row);
  for (QPushButton* hidden : {dialog.ViewMail, dialog.Move, dialog.Reply}) EXPECT_TRUE(hidden->isHidden());
  sink.Clear();
  const auto doubleClick = [&] {
    emit dialog.Senders->itemDoubleClicked(dialog.Senders->item(row));
  };
  doubleClick();
  ASSERT_EQ(systemUi.opened.size(), 1u);
  EXPECT_EQ(systemUi.opened[0].substr(systemUi.opened[0].size() - 4), ".eml");
  EXPECT_TRUE(DocumentViewer() == nullptr || !DocumentViewer()->isVisible());

  struct TNoDesktopProgram {
    TNoDesktopProgram(ISystemUi& kept) : kept(kept), handler(DesktopHandlerFor) {
      DesktopHandlerFor = [](const std::string&, TDesktopHandler&) { return false; };
      SetSystemUi(&ui);
    }
    ~TNoDesktopProgram() {
      if (DocumentViewer()) delete DocumentViewer();
      SetSystemUi(&kept);
      DesktopHandlerFor = handler;
    }
    TQtSystemUi ui;
    ISystemUi& kept;
    std::function<bool(const std::string&, TDesktopHandler&)> handler;
  } noDesktop(systemUi);
  doubleClick();
  EXPECT_TRUE(sink.Texts().empty()) << ::testing::PrintToString(sink.Texts());
  TDocumentViewer* viewer = DocumentViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  const QString shown = viewer->Text->toPlainText();
  for (const QString& part : {QString("From: J\u00fcrgen M\u00fcller"), QString("Gr\u00fc\u00dfe <b>aus</b> K\u00f6ln"),
                              QString("[notes.txt]"), QString("Hello reader")})
    EXPECT_TRUE(shown.contains(part)) << part.toStdString() << " in " << shown.toStdString();
  EXPECT_FALSE(shown.contains("alert(1)"));
}

// Mail fetched while the window was in the background shows when the user comes back to an empty list;
// a folder whose failure was said once is not read again (and said again) at each activation.
TEST_F(MailWindowTest, ComingBackToAnEmptyListReadsTheFolderAgain) {
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("Mail")));
  SaveMailFolders(db, TMailFolders{dir.File("Mail"), dir.File("Mail"), dir.File("Mail/.Archive")});
  TImportMailDlg dialog(db);
  QWidget elsewhere;
  const auto comeBack = [&] {
    elsewhere.show();
    elsewhere.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere, 60000));
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
  };
  dialog.show();
  comeBack();
  EXPECT_EQ(dialog.Senders->count(), 0);
  mail_fixture::MakeMaildir(dir.path() / "Mail");
  comeBack();
  EXPECT_EQ(dialog.Senders->count(), 3);
  EXPECT_EQ(dialog.FromLabel->text(), "From: (3)");
  dialog.close();

  fs::create_directories(dir.path() / "Plain");
  SaveMailFolders(db, TMailFolders{dir.File("Plain"), dir.File("Plain"), dir.File("Mail/.Archive")});
  sink.Clear();
  TImportMailDlg failing(db);
  failing.show();
  failing.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&failing, 60000));
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, 60000));
  failing.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&failing, 60000));
  EXPECT_EQ(sink.Texts().size(), 1u) << ::testing::PrintToString(sink.Texts());
}

// A long listing shows its count every 40 mails, and Escape ends it with the mail listed so far.
TEST_F(MailWindowTest, EscapeEndsALongListingThatShowsItsCountOnTheWay) {
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("Mail")));
  for (int i = 0; i < 45; ++i)
    mail_fixture::Write(dir.path() / "Mail" / "cur" / ("17000000" + std::to_string(10 + i) + ".M1P1.host:2,S"),
                        "From: Sender " + std::to_string(i) + " <s@example.org>\r\nSubject: Note " +
                            std::to_string(i) + "\r\n\r\nText\r\n");
  SaveMailFolders(db, TMailFolders{dir.File("Mail"), dir.File("Mail"), dir.File("Mail/.Archive")});
  struct TKeysPolled {
    explicit TKeysPolled(ISystemUi& kept) : kept(kept) { SetSystemUi(&ui); }
    ~TKeysPolled() { SetSystemUi(&kept); }
    TQtSystemUi ui;
    ISystemUi& kept;
  } polled(systemUi);
  TImportMailDlg dialog(db);
  // Runs inside the listing's polls for Escape: notes the count shown and presses Escape once it says 40.
  QStringList counts;
  bool pressed = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    counts << dialog.FromLabel->text();
    if (!pressed && dialog.FromLabel->text() == "From: (40)") {
      pressed = true;
      QCoreApplication::postEvent(dialog.Senders, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }
  });
  watch.start();
  dialog.show();
  watch.stop();
  EXPECT_TRUE(counts.contains("From: (40)")) << counts.join(", ").toStdString();
  EXPECT_GE(dialog.Senders->count(), 40);
  EXPECT_LT(dialog.Senders->count(), 45);
  EXPECT_EQ(dialog.Subjects->count(), dialog.Senders->count());
  EXPECT_TRUE(dialog.isVisible());  // the Escape was the listing's, not the window's
}

// With the contents open and its top branch read, the mail comes in through the contents window: the
// tree shows the single mail, the import node and its mail, and showing them needs no error about a
// child the tree cannot find.
TEST_F(MailWindowTest, TheImportNodeAndItsMailShowInTheOpenContents) {
  MailWithArchive();
  const auto contents = OpenContentsWithTopBranch(db);
  TContentsModel& tree = contents->Model();
  std::vector<std::int32_t> shown;
  TImportMailDlg dialog(db);
  dialog.AfterImport = [&](std::int32_t n) { shown.push_back(n); };
  dialog.show();
  ASSERT_EQ(dialog.Senders->count(), 3);
  sink.Clear();
  sink.AnswerInterval(2);
  dialog.ImportClick();
  ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(sink.Texts());
  EXPECT_EQ(tree.IndexOf(shown[0]).parent(), tree.TopIndex());
  // The single import leaves the mail in the folder: the first Import all reads the list again.
  dialog.ImportAllClick();
  sink.Clear();
  sink.Answer(mrYes);
  dialog.ImportAllClick();
  ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(sink.Texts());
  const std::int32_t node = shown[1];
  ASSERT_TRUE(tree.IndexOf(node).isValid());
  EXPECT_EQ(tree.IndexOf(node).parent(), tree.TopIndex());
  const std::vector<std::int32_t> mail = Children(node);
  ASSERT_EQ(mail.size(), 3u);
  for (const std::int32_t n : mail) EXPECT_EQ(tree.ElementAt(contents->MakeVisible(n, true)), n);
  EXPECT_EQ(tree.rowCount(tree.IndexOf(node)), 3);
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Are you sure you want to import all mail?"}));
  EXPECT_TRUE(db.IsDismissed(node));
  EXPECT_TRUE(db.IsPending(mail[0]));
  // The node is of the current category, whose root it joins.
  std::int32_t category = 0;
  db.GetElementCategory(node, category);
  EXPECT_GT(category, 0);
  EXPECT_EQ(category, CollectionSettings.CurrentCategory);
}

}  // namespace

// The archive is picked in the program's folder chooser, by the mouse: into the mail root by a double
// click on "..", then one click on another mail folder and OK.
TEST_F(MailWindowTest, TheArchiveIsTheFolderHighlightedInTheChooser) {
  mail_fixture::MakeMaildir(dir.path() / "Mail");
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("Mail/.Archive")));
  ASSERT_TRUE(TMailFolder::CreateMaildir(dir.File("Mail/Saved")));
  SaveMailFolders(db, {dir.File("Mail"), dir.File("Mail"), dir.File("Mail/.Archive")});
  FolderDialogHook = &RunFolderChooser;
  TImportMailDlg dialog(db);
  dialog.show();
  ASSERT_EQ(dialog.ArchiveFolder->text().toStdString(), dir.File("Mail/.Archive"));
  std::string started, field;
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<TFileBrowser*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser, 60000));
    started = chooser->FolderLabel->text().toStdString();
    const auto click = [&](const QString& name, bool twice) {
      const QList<QListWidgetItem*> rows = chooser->DirBox->findItems(name, Qt::MatchExactly);
      ASSERT_EQ(rows.size(), 1) << name.toStdString();
      const QPoint at = chooser->DirBox->visualItemRect(rows[0]).center();
      QTest::mouseClick(chooser->DirBox->viewport(), Qt::LeftButton, {}, at);
      if (twice) QTest::mouseDClick(chooser->DirBox->viewport(), Qt::LeftButton, {}, at);
    };
    click("..", true);
    click("Saved", false);
    field = chooser->FileNameEdit->text().toStdString();
    QTest::mouseClick(chooser->OK, Qt::LeftButton);
  });
  QTest::mouseClick(dialog.PickArchive, Qt::LeftButton);
  FolderDialogHook = nullptr;
  EXPECT_EQ(started, dir.File("Mail/.Archive"));
  EXPECT_EQ(field, dir.File("Mail/Saved"));
  EXPECT_EQ(dialog.ArchiveFolder->text().toStdString(), dir.File("Mail/Saved"));
  EXPECT_EQ(LoadMailFolders(db).Archive, dir.File("Mail/Saved"));
}

// The mail and text import windows speak in the main window's font, whoever opens them.
TEST_F(MailWindowTest, TheImportWindowsTakeTheMainWindowsFont) {
  const TLargerMainWindowFont mainWindow;
  const QFont& font = mainWindow.font;
  TImportMailDlg mail(db);
  TImportTXTDlg text(false, dir.File("qa.txt"));
  EXPECT_EQ(mail.font().pointSize(), font.pointSize());
  EXPECT_EQ(text.font().pointSize(), font.pointSize());
}
