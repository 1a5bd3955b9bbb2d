// A stored page shows only files inside the open collection: pictures, frames, objects, embeds and
// stylesheets named outside it, relatively or by a file: address, are not loaded.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

#include "components/ui/web_control.h"
#include "foundation/shell_services.h"
#include "support/eventually.h"
#include "support/fifo_watch.h"
#include "support/open_watch.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Lays out a collection folder beside an outside folder, shows a stored page that names files in
// both, and asks the page what it loaded. The shell services tell the page control where the open
// collection lies, so they are set before the page is shown and cleared before the local shell
// object goes away. Pictures get different widths and stylesheets different margins, so a value
// read back by script tells which file arrived. Where a script can't tell, watches on the files
// themselves do.
struct TCollectionShell : IShellServices {
  std::string OpenCollectionBasePath() override { return base; }
  std::string base;
};

// The width identifies the picture later through naturalWidth. A failed assertion here leaves only
// this helper, and the calling test goes on.
void Picture(const fs::path& path, int width) {
  fs::create_directories(path.parent_path());
  QImage image(width, 2, QImage::Format_RGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

void Text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A page shown from its folder, waited for until every picture it names has loaded or failed.
class TShownPage {
 public:
  // The folder is what the page's relative addresses start from. Loaded() has to succeed before
  // Js() is asked about pictures.
  TShownPage(const std::string& page, const fs::path& folder) : web_(nullptr) {
    web_.resize(400, 300);
    web_.show();
    web_.SetStoredText(page, folder.string());
  }
  bool Loaded() {
    // A picture that failed also counts as complete, so refused files end the wait instead of
    // prolonging it; the ready state covers the page's frames and stylesheets.
    const QString allDone =
        "Array.from(document.images).every(function (i) { return i.complete; }) && "
        "document.readyState == 'complete'";
    return web_.WaitForDocument() && Eventually([&] { return Js(allDone) == "true"; });
  }
  // Answers come back as text, a width of 3 as "3" and a true condition as "true".
  std::string Js(const QString& script) {
    QVariant v;
    return web_.Run(script, v) ? v.toString().toStdString() : std::string("(no answer)");
  }

 private:
  TWeb web_;
};

TEST(StoredPageFiles, OnlyFilesInsideTheCollectionAreLoaded) {
  TempDir dir;
  const fs::path collection = fs::path(dir.File("coll"));
  // Three steps up from here, past "elements" and "coll", lead to the temporary folder, so
  // ../../../outside reaches the outside folder.
  const fs::path folder = collection / "elements" / "1";
  const fs::path outside = fs::path(dir.File("outside"));
  Picture(folder / "inside.png", 3);
  // Above the page's own folder but still in the collection, so it must load.
  Picture(collection / "elements" / "other.png", 4);
  Picture(outside / "secret.png", 5);
  Text(outside / "secret.css", "body { margin-left: 77px }");
  Text(folder / "own.css", "p { margin-left: 33px }");
  // A path through this link looks as if it were inside the collection, while the file it reaches
  // is outside.
  fs::create_directory_symlink(outside, folder / "linked");
  TCollectionShell shell;
  shell.base = collection.string();
  SetShellServices(&shell);
  const std::string secretAddress = QUrl::fromLocalFile(QString::fromStdString((outside / "secret.png").string()))
                                        .toString(QUrl::FullyEncoded)
                                        .toStdString();
  // The outside picture is named four ways: relatively, with its slashes encoded, by a file:
  // address and through the link.
  const std::string page =
      "<html><head><link rel=\"stylesheet\" href=\"../../../outside/secret.css\">"
      "<link rel=\"stylesheet\" href=\"own.css\"></head><body><p>text</p>"
      "<img id=\"in\" src=\"inside.png\"><img id=\"up\" src=\"../other.png\">"
      "<img id=\"out\" src=\"../../../outside/secret.png\"><img id=\"encoded\" src=\"..%2F..%2F..%2Foutside%2Fsecret.png\">"
      "<img id=\"address\" src=\"" + secretAddress + "\"><img id=\"link\" src=\"linked/secret.png\">"
      "<iframe src=\"../../../outside/secret.css\"></iframe><object data=\"" + secretAddress + "\"></object>"
      "<embed src=\"../../../outside/secret.png\"></body></html>";
  TShownPage shown(page, folder);
  ASSERT_TRUE(shown.Loaded());
  const auto js = [&](const QString& script) { return shown.Js(script); };
  EXPECT_EQ(js("document.getElementById('in').naturalWidth"), "3");
  EXPECT_EQ(js("document.getElementById('up').naturalWidth"), "4");
  // A picture that did not load has a natural width of 0; the outside one would give 5.
  for (const char* id : {"out", "encoded", "address", "link"})
    EXPECT_EQ(js(QString("document.getElementById('%1').naturalWidth").arg(id)), "0") << id;
  // The page's own stylesheet took effect, which shows that linked stylesheets do load and gives
  // the next check its meaning.
  EXPECT_EQ(js("getComputedStyle(document.querySelector('p')).marginLeft"), "33px");
  EXPECT_NE(js("getComputedStyle(document.body).marginLeft"), "77px");
  SetShellServices(nullptr);
}

// Inside the collection too, what is no regular file (a FIFO, a folder) is not loaded, and a drawing the
// page shows loads nothing from outside either.
TEST(StoredPageFiles, NoFifoAndNothingADrawingNamesOutsideIsLoaded) {
  TempDir dir;
  const fs::path collection = fs::path(dir.File("coll"));
  const fs::path folder = collection / "elements" / "1";
  const fs::path outside = fs::path(dir.File("outside"));
  Picture(folder / "inside.png", 3);
  Picture(outside / "secret.png", 5);
  const std::string fifo = (folder / "pipe.png").string();
  ASSERT_TRUE(MakeFifo(fifo));
  fs::create_directory(folder / "sub");
  // The drawing names the outside picture by its full path and by a relative one.
  Text(folder / "drawing.svg",
       "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='20' height='20'>"
       "<image xlink:href='" + (outside / "secret.png").string() + "' width='20' height='20'/>"
       "<image xlink:href='../../../outside/secret.png' width='20' height='20'/></svg>");
  TCollectionShell shell;
  shell.base = collection.string();
  SetShellServices(&shell);
  // Set up after the picture is written and before the page is shown, so the test's own writing
  // comes before the watch.
  TOpenWatch secret((outside / "secret.png").string());
  // Without a working watch, "not opened" at the end would prove nothing.
  ASSERT_TRUE(secret.Watching());
  // Opening a FIFO to read normally blocks until something opens it to write, so a page that tried
  // would hang.
  TFifoWatch waited({fifo}, std::chrono::seconds(20));
  // The drawing is shown as an image, an object and a frame, because engines let a drawing in a
  // frame or object load other files where an image may not.
  const std::string page =
      "<html><body><p>text</p><img id=\"in\" src=\"inside.png\"><img id=\"pipe\" src=\"pipe.png\">"
      "<img id=\"folder\" src=\"sub/\"><img id=\"drawn\" src=\"drawing.svg\">"
      "<object data=\"drawing.svg\" type=\"image/svg+xml\"></object><iframe src=\"drawing.svg\"></iframe>"
      "</body></html>";
  TShownPage shown(page, folder);
  ASSERT_TRUE(shown.Loaded());
  const auto js = [&](const QString& script) { return shown.Js(script); };
  EXPECT_EQ(js("document.getElementById('in').naturalWidth"), "3");
  EXPECT_EQ(js("document.getElementById('pipe').naturalWidth"), "0");
  // The drawing's own width of 20 shows that it was not simply refused along with the picture it
  // names.
  EXPECT_EQ(js("document.getElementById('drawn').naturalWidth"), "20") << "the drawing itself shows";
  EXPECT_FALSE(waited.Released()) << "the FIFO was opened and waited on";
  EXPECT_FALSE(secret.Opened()) << "the drawing's picture came from outside the collection";
  SetShellServices(nullptr);
}

}  // namespace
