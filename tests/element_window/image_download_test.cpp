// The pictures of a page fetched for the image download window: listing, working files, local names and
// fetching from files and from a small HTTP server on 127.0.0.1.
#include "element_window/image_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/local_http_server.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The first eight bytes are the PNG signature, which is enough for the kind to be told from the
// contents; the rest is filler and no image can be decoded from it. Uses take sizeof less 1 to
// drop the closing zero.
const char kPng[] = "\x89PNG\r\n\x1a\n0000000000000000";

// /pic.png a small picture, /big.png a body above the limit, /slow.png part of a body then silence.
class PictureServer : public TLocalHttpServer {
 public:
  // Answers are keyed by path. The path /gone.png used below has no entry on purpose, and fetching
  // it has to fail.
  PictureServer() {
    answers["/pic.png"] = {QByteArray(kPng, sizeof kPng - 1)};
    answers["/big.png"] = {QByteArray(5000, 'x')};
    answers["/slow.png"] = {"part", 100, true};
  }
};

TEST(ImageDownload, APageListsEachAddressOnceAndPassesOverUntitledImages) {
  const std::vector<TPageImage> page = {{"http://x.org/a.png?size=2", "A cat", "a.png"},
                                        {"HTTP://X.ORG/A.PNG", "Same", "A.PNG"},
                                        {"http://x.org/b.gif", "", "b.gif"},
                                        {"http://x.org/c.jpg", "Element", "c.jpg"}};
  // The query is cut off and addresses are compared without regard to case, so the second image
  // repeats the first and is dropped; the title met first stays.
  const std::vector<TListedImage> list = ListPageImages(page, "about:blank", "Element (source=http://x.org/c.jpg)");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].address, "http://x.org/a.png");
  EXPECT_EQ(list[0].title, "A cat (source=http://x.org/a.png) (Element (source=http://x.org/c.jpg))");
  EXPECT_EQ(list[1].title.rfind("b.gif", 0), 0u);  // no alternative text: the file name
  // This image's own title with its source already equals the element's title, so that title is
  // not added a second time in brackets as it is for the first image.
  EXPECT_EQ(list[2].title, "Element (source=http://x.org/c.jpg)");
}

// The second column is the kind found in the contents. It replaces an extension that disagrees, as
// gif with jpg, but jpeg is accepted for jpg. Folders and the query are cut off, a percent sign is
// spelled Prct, and a name of dots alone gives way to "image".
TEST(ImageDownload, LocalNamesArePlainNamesWithTheContentsExtension) {
  struct Case { const char* address; const char* kind; const char* name; };
  for (const Case& c : std::vector<Case>{{"http://x.org/pics/a%20b.png", "", "aPrct20b.png"},
                                         {"http://x.org/pics/a%20b.png", "png", "aPrct20b.png"},
                                         {"http://x.org/photo.gif?x=1", "jpg", "photo.jpg"},
                                         {"http://x.org/photo.jpeg", "jpg", "photo.jpeg"},
                                         {"http://x.org/..", "", "image"},
                                         {"http://x.org/", "png", "image.png"},
                                         {"file:///c:\\web\\..\\x.png", "", "x.png"},
                                         {"http://x.org/a:b*c.png", "", "a_b_c.png"}}) {
    EXPECT_EQ(LocalImageName(c.address, c.kind), c.name) << c.address;
  }
  // Unlike the local names above, a path has its %20 decoded, because it must match a real file.
  // An empty host and localhost both mean this machine.
  EXPECT_EQ(FileAddressToPath("file:///home/me/a%20b.png"), "/home/me/a b.png");
  EXPECT_EQ(FileAddressToPath("file://localhost/tmp/x.png"), "/tmp/x.png");
  EXPECT_EQ(FileAddressToPath("http://x.org/a.png"), "");
}

TEST(ImageDownload, WorkingFilesAreFoundAndOnlyTheElementsOwnAreDeleted) {
  TempDir dir;
  // The stem carries no extension, since that is known only once the picture is fetched; lookups
  // therefore search for the stem with an extension after it.
  const std::string stem = ImageDownloadStem(dir.str(), 5, 1, 1);
  EXPECT_EQ(fs::path(stem).filename(), "ImageDownload-5-1-1");
  EXPECT_EQ(FindImageDownloadFile(stem), "");
  std::ofstream(stem + ".png") << "x";
  // These neighbours share a beginning with the stem or with the element's number. The lookup must
  // not take 5-1-10 for 5-1-1, and deleting for element 5 must leave 55 alone.
  std::ofstream(ImageDownloadStem(dir.str(), 5, 1, 10) + ".gif") << "x";
  std::ofstream(ImageDownloadStem(dir.str(), 55, 1, 1) + ".gif") << "x";
  std::ofstream(dir.File("ImageDownload-5.txt")) << "x";
  EXPECT_EQ(FindImageDownloadFile(stem), stem + ".png");
  // The two are 5-1-1.png and 5-1-10.gif. The .txt file stays, as it lacks the hyphen after the
  // number.
  EXPECT_EQ(DeleteImageDownloads(dir.str(), 5), 2);
  EXPECT_TRUE(fs::exists(ImageDownloadStem(dir.str(), 55, 1, 1) + ".gif"));
  EXPECT_TRUE(fs::exists(dir.File("ImageDownload-5.txt")));
}

TEST(ImageDownload, LocalPicturesAreCopiedAndKept) {
  TempDir dir;
  const std::string source = dir.File("my picture.png");
  std::ofstream(source, std::ios::binary) << std::string(kPng, sizeof kPng - 1);
  std::string error;
  const std::string stem = ImageDownloadStem(dir.str(), 1, 1, 1);
  // The address writes the space in the file's name as %20, so this also covers the decoding on
  // the way to the copy.
  EXPECT_EQ(FetchImage("file://" + dir.str() + "/my%20picture.png", stem, {}, error), TFetchResult::Copied);
  EXPECT_TRUE(fs::exists(source));
  EXPECT_TRUE(fs::exists(stem + ".png"));
  EXPECT_EQ(PictureKindOfFile(stem + ".png"), "png");
  EXPECT_EQ(FetchImage("file://" + dir.str() + "/none.png", stem, {}, error), TFetchResult::Failed);
  // The missing extension is reported first, even though these options would not allow the net
  // anyway.
  EXPECT_EQ(FetchImage("http://x.org/noextension", stem, {}, error), TFetchResult::NoExtension);
  // Without the Download button nothing goes to the net, and only http(s) ever does.
  EXPECT_EQ(FetchImage("http://x.org/a.png", stem, {}, error), TFetchResult::NotFetched);
  TFetchOptions net;
  // Both switches are on, so only the ftp scheme can be the reason for the refusal below.
  net.network = net.ticked = true;
  EXPECT_EQ(FetchImage("ftp://x.org/a.png", stem, net, error), TFetchResult::NotFetched);
}

TEST(ImageDownload, DownloadsStayWithinTheirLimits) {
  PictureServer server;
  TempDir dir;
  TFetchOptions net;
  net.network = net.ticked = true;
  // The small picture has 24 bytes and passes; the big one has 5000 and must be refused.
  net.limits.maxBytes = 1000;
  net.limits.timeoutMs = 500;
  std::string error;
  const std::string stem = ImageDownloadStem(dir.str(), 1, 1, 1);
  EXPECT_EQ(FetchImage(server.Url("/pic.png"), stem, net, error), TFetchResult::Downloaded) << error;
  EXPECT_TRUE(fs::exists(stem + ".png"));
  struct Case { const char* path; const char* error; };
  for (const Case& c : std::vector<Case>{{"/big.png", "larger"}, {"/slow.png", "too long"}, {"/gone.png", ""}}) {
    // A second stem keeps the picture downloaded above out of the lookup.
    const std::string other = ImageDownloadStem(dir.str(), 1, 1, 2);
    EXPECT_EQ(FetchImage(server.Url(c.path), other, net, error), TFetchResult::Failed) << c.path;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
    // A failed download leaves no partial file behind, which a later lookup would take for the
    // finished picture.
    EXPECT_EQ(FindImageDownloadFile(other), "") << c.path;
  }
  // Esc in the progress box stops a download that would otherwise wait for its time limit.
  net.limits.timeoutMs = 30000;
  // With the limit raised to 30 seconds, ending within 5 can only come from this callback, which
  // asks to stop the first time it is called.
  net.limits.cancelled = [] { return true; };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchImage(server.Url("/slow.png"), stem + "x", net, error), TFetchResult::Failed);
  EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
