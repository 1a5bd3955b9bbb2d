// Script members, program trust, bitmap compression and files imported from disk or the net.
#include "registries/media_members.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <filesystem>
#include <map>

#include "foundation/file_copy.h"
#include "foundation/open_external.h"
#include "platform/file_calls.h"
#include "platform/images.h"
#include "registry_fixture.h"
#include "support/local_http_server.h"

namespace fs = std::filesystem;

class MediaMembersTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    SilentRegistryChanges = true;
    savedStarter = ProgramStarter;
    ProgramStarter = [this](const std::string& program, const std::vector<std::string>&) {
      started.push_back(program);
      return true;
    };
  }
  void TearDown() override {
    ProgramStarter = savedStarter;
    ChooseRegistryFile = nullptr;
    DisarmWriteFault();
    UnguardWrites();
    RegistryTest::TearDown();
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> started;
  decltype(ProgramStarter) savedStarter;
};

TEST_F(MediaMembersTest, ScriptsAreSavedWithoutBlankLinesOrIndents) {
  TScriptRegistry scripts;
  std::int32_t p = AddEmptyObjectMember(scripts, "Quiz");
  ASSERT_NE(p, 0);
  ASSERT_TRUE(SaveScript(scripts, {"  PLAY 1", "", "   ", "\tWAIT 2", "STOP"}, p, false));
  std::string file;
  int status = -1;
  scripts.GetMemberFile(p, 0, file, false, status);
  EXPECT_EQ(ReadAll(file), "PLAY 1\r\n\tWAIT 2\r\nSTOP\r\n");

  // Saved as new: "New Quiz" gets its own file.
  std::int32_t q = p;
  ASSERT_TRUE(SaveScript(scripts, {"X"}, q, true));
  EXPECT_NE(q, p);
  EXPECT_EQ(Text(scripts, q), "New Quiz");

  // A slot whose file was deleted is not written.
  fs::remove(file);
  scripts.CreateDeletedMarker(fs::path(file).replace_extension("").string());
  EXPECT_FALSE(SaveScript(scripts, {"Y"}, p, false));
  EXPECT_NE(sink.Last().find("Overwriting deleted script"), std::string::npos);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(MediaMembersTest, ProgramsRunOnlyAfterThisUserConfirmedThatFile) {
  TBinaryRegistry programs;
  const std::string tool = (dir.path() / "tool.desktop").string();
  WriteText(tool, "#!/bin/sh\necho hi\n");
  std::int32_t p = ImportFileAsMember(programs, tool, "tool", false, true, 0);
  ASSERT_NE(p, 0);
  std::string file;
  int status = -1;
  programs.GetMemberFile(p, 0, file, false, status);
  ASSERT_EQ(status, sfFound);
  SetSafe(programs, p, true);  // the collection's mark alone does not let it run
  const std::uint8_t format = programs.GetMemberFormat(p);

  sink.Answer(mrNo);
  RunProgram(programs, p);
  EXPECT_TRUE(started.empty());
  EXPECT_FALSE(IsTrustedProgramFile(file));
  EXPECT_NE(sink.Last().find("has not been verified as secure"), std::string::npos);

  sink.Answer(mrYes);
  RunProgram(programs, p);
  ASSERT_EQ(started.size(), 1u) << sink.Last();
  sink.Clear();
  RunProgram(programs, p);  // confirmed: no question
  EXPECT_EQ(started.size(), 2u);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(programs.GetMemberFormat(p), format);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none);

  // Another content is another program.
  WriteText(file, "#!/bin/sh\nrm -rf ~\n");
  sink.Answer(mrNo);
  RunProgram(programs, p);
  EXPECT_EQ(started.size(), 2u);
  std::int32_t none = 0;
  RunProgram(programs, none);
  std::int32_t beyond = 99;
  RunProgram(programs, beyond);
  EXPECT_EQ(started.size(), 2u);

  // Confirming marks the member safe; a file of a type that cannot run comes in marked so.
  const std::string other = (dir.path() / "other.desktop").string();
  WriteText(other, "#!/bin/sh\necho other\n");
  std::int32_t q = ImportFileAsMember(programs, other, "other", false, true, 0);
  ASSERT_NE(q, 0);
  EXPECT_FALSE(IsSafe(programs, q));
  sink.Answer(mrYes);
  RunProgram(programs, q);
  EXPECT_TRUE(IsSafe(programs, q));
  const std::string notes = (dir.path() / "notes.txt").string();
  WriteText(notes, "words");
  const std::int32_t t = ImportFileAsMember(programs, notes, "notes", false, true, 0);
  ASSERT_NE(t, 0);
  EXPECT_TRUE(IsSafe(programs, t));
}

// The JPEG is the collection's own scratch file: a "<name>.jpg" of the user's beside the bitmap is
// neither replaced nor in the way.
TEST_F(MediaMembersTest, BitmapsCompressIntoTheCollectionsTemporaryFolder) {
  const std::string bmp = (dir.path() / "a.bmp").string();
  ASSERT_TRUE(TPicture::Pattern(40, 30).SaveAs(bmp, "BMP"));
  WriteText((dir.path() / "a.jpg").string(), "own");
  std::string name = bmp;
  CompressBitmapFile(name, false);
  EXPECT_EQ(fs::path(name).parent_path(), fs::path(link.TempFolder()));
  EXPECT_EQ(fs::path(name).extension(), ".jpg");
  int width = 0, height = 0;
  EXPECT_TRUE(TPicture::FileSize(name, width, height) && width == 40 && height == 30);
  EXPECT_EQ(ReadAll((dir.path() / "a.jpg").string()), "own");
  std::string text = (dir.path() / "a.txt").string();
  CompressBitmapFile(text, false);
  EXPECT_EQ(fs::path(text).filename(), "a.txt");
}

TEST_F(MediaMembersTest, AnImportedBitmapBecomesAJpegMemberWhenConverting) {
  TImageRegistry images;
  const std::string bmp = (dir.path() / "b.bmp").string();
  ASSERT_TRUE(TPicture::Pattern(40, 30).SaveAs(bmp, "BMP"));
  const std::int32_t kept = ImportFileAsMember(images, bmp, "kept", false, true, 0);
  const std::int32_t converted = ImportFileAsMember(images, bmp, "converted", true, true, 0);
  ASSERT_NE(kept, 0);
  ASSERT_NE(converted, 0);
  EXPECT_EQ(images.GetMemberFormat(kept), 0);
  EXPECT_EQ(images.GetMemberFormat(converted), 2);
  EXPECT_TRUE(fs::exists(bmp));
  EXPECT_FALSE(fs::exists(dir.path() / "b.jpg")) << "the converted copy goes";
}

// Converting a bitmap for its import writes and deletes nothing beside it: the user's own "<name>.jpg"
// there stays as it was, the member is a JPEG all the same, and the scratch copy goes.
TEST_F(MediaMembersTest, AConvertedImportLeavesTheFilesBesideTheBitmapAlone) {
  TImageRegistry images;
  const fs::path folder = dir.path() / "pictures";
  fs::create_directories(folder);
  const std::string bmp = (folder / "c.bmp").string();
  ASSERT_TRUE(TPicture::Pattern(40, 30).SaveAs(bmp, "BMP"));
  ASSERT_TRUE(TPicture::Pattern(8, 8).SaveAs((folder / "c.jpg").string(), "PNG"));
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(folder)) before[e.path().filename().string()] = ReadAll(e.path().string());
  const std::int32_t p = ImportFileAsMember(images, bmp, "", true, true, 0);
  ASSERT_NE(p, 0);
  EXPECT_EQ(images.GetMemberFormat(p), 2);
  EXPECT_EQ(Text(images, p), (folder / "c.jpg").string()) << "named as before, not by the scratch file";
  std::map<std::string, std::string> after;
  for (const auto& e : fs::directory_iterator(folder)) after[e.path().filename().string()] = ReadAll(e.path().string());
  EXPECT_TRUE(after == before) << "nothing written or deleted beside the bitmap";
  for (const auto& e : fs::directory_iterator(link.TempFolder()))
    ADD_FAILURE() << "left in the temporary folder: " << e.path();
}

namespace {

// A picture control that shows the file cut to the crop, as the crop tool's picture does.
class TCroppingPicture : public IPictureControl {
 public:
  bool ShowPictureFile(const std::string& file, const TCropEdges& crop, int& width, int& height) override {
    shown = file;
    TPicture picture;
    if (!DisplayImage(picture, file, crop)) return false;
    width = picture.Width();
    height = picture.Height();
    return true;
  }
  void ClearImage() override { shown.clear(); }
  void SetHint(const std::string& text) override { hint = text; }
  std::string shown, hint = "stale";
};

}  // namespace

TEST_F(MediaMembersTest, ImageMembersLoadWithTheirCropAndHint) {
  TImageRegistry images;
  const std::string png = (dir.path() / "photo.png").string();
  ASSERT_TRUE(TPicture::Pattern(40, 20).SaveAs(png, "PNG"));
  std::int32_t p = ImportFileAsMember(images, png, "My|photo", false, true, 0);
  ASSERT_NE(p, 0);
  TCroppingPicture control;
  ASSERT_TRUE(LoadImageMember(images, control, p, {0, 0, 50, 100}, false));
  std::string file;
  int status = -1;
  std::int32_t q = p;
  images.GetMemberFile(q, 0, file, false, status);
  EXPECT_EQ(control.shown, file);
  const std::string hint = control.hint;
  EXPECT_EQ(hint.substr(0, hint.find("\r\nSize=")), "\"Myphoto\"");
  EXPECT_NE(hint.find(" (20x20)\r\nDate="), std::string::npos) << hint;
  EXPECT_NE(hint.find("\r\n" + file + "\r\nElements=0"), std::string::npos) << hint;
  // A member without its file shows nothing and has no hint.
  fs::remove(file);
  EXPECT_FALSE(LoadImageMember(images, control, p, {}, false));
  EXPECT_TRUE(control.hint.empty());
  EXPECT_TRUE(control.shown.empty());
  std::int32_t none = 0;
  EXPECT_FALSE(LoadImageMember(images, control, none, {}, false));
}

TEST_F(MediaMembersTest, AMergedImageMemberLoadsItsSurvivorAndADeletedOneNothing) {
  TImageRegistry images;
  const std::string a = (dir.path() / "a.png").string(), b = (dir.path() / "b.png").string();
  ASSERT_TRUE(TPicture::Pattern(30, 10).SaveAs(a, "PNG"));
  ASSERT_TRUE(TPicture::Pattern(12, 12).SaveAs(b, "PNG"));
  const std::int32_t merged = ImportFileAsMember(images, a, "merged", false, true, 0);
  const std::int32_t survivor = ImportFileAsMember(images, b, "survivor", false, true, 0);
  ASSERT_EQ(images.Redirect(merged, survivor), survivor);
  TCroppingPicture control;
  std::int32_t p = merged;
  ASSERT_TRUE(LoadImageMember(images, control, p, {}, true));
  EXPECT_EQ(p, survivor) << "the caller stores the member it was given back";
  EXPECT_NE(control.hint.find(" (12x12)"), std::string::npos) << control.hint;
  images.DeleteMember(survivor, false);
  p = survivor;
  EXPECT_FALSE(LoadImageMember(images, control, p, {}, true));
  EXPECT_EQ(p, 0);
  EXPECT_TRUE(control.shown.empty());
}

TEST_F(MediaMembersTest, PlayersPlayTheMembersFileAndLetGoWithoutOne) {
  struct TPlayer : IMediaPlayer {
    void SetMediaFile(const std::string& file) override { this->file = file; }
    void CloseMedia() override { ++closed; }
    std::string file = "old";
    int closed = 0;
  };
  TSoundRegistry sounds;
  TVideoRegistry videos;
  const std::string wav = (dir.path() / "tone.wav").string(), avi = (dir.path() / "clip.avi").string();
  WriteText(wav, "RIFF....WAVE");
  WriteText(avi, "RIFF....AVI ");
  const std::int32_t sound = ImportFileAsMember(sounds, wav, "tone", false, true, 0);
  const std::int32_t video = ImportFileAsMember(videos, avi, "clip", false, true, 0);
  ASSERT_TRUE(sound > 0 && video > 0);
  const auto fileOf = [](TRegistry& r, std::int32_t p) {
    std::string file;
    int status = 0;
    r.GetMemberFile(p, 2, file, false, status);
    return file;
  };
  TPlayer player;
  std::int32_t p = sound;
  LoadSound(sounds, player, p);
  EXPECT_EQ(player.file, fileOf(sounds, sound));
  EXPECT_EQ(player.closed, 0);
  p = video;
  LoadVideo(videos, player, p);
  EXPECT_EQ(player.file, fileOf(videos, video));
  // No member, or a deleted member: no file; a sound player is also closed.
  struct Case {
    bool sound;
    std::int32_t member;
    bool deleteFirst;
    int closed;
  } cases[] = {{true, 0, false, 1}, {false, 0, false, 0}, {true, sound, true, 1}, {false, video, true, 0}};
  for (const Case& c : cases) {
    TRegistry& r = c.sound ? static_cast<TRegistry&>(sounds) : videos;
    if (c.deleteFirst) r.DeleteMember(c.member, false);
    player = TPlayer();
    p = c.member;
    (c.sound ? LoadSound : LoadVideo)(r, player, p);
    EXPECT_EQ(player.file, "") << c.member;
    EXPECT_EQ(player.closed, c.closed) << c.member;
    EXPECT_EQ(p, c.member) << c.member;
  }
}

TEST(DownloadNames, ContentNamesTheKind) {
  struct Case { std::string head; const char* kind; };
  for (const Case& c : std::vector<Case>{{"\x89PNG\r\n\x1a\n....", "png"},
                                         {"BM" + std::string(14, 'x'), "bmp"},
                                         {"%PDF-1.4", "pdf"},
                                         {"ID3\x03", "mp3"},
                                         {"\xFF\xFB\x90\x00", "mp3"},
                                         {"\xFF\xD8\xFF\xE0", ""},  // a JPEG is no MP3
                                         {"OggS", "ogg"},
                                         {std::string("\0\0\0\x18" "ftypmp42", 12), "mp4"},
                                         {std::string("PK\x03\x04", 4), "zip"},
                                         {"{\\rtf1", "rtf"},
                                         {"plain words", ""},
                                         {"", ""}})
    EXPECT_EQ(SniffDownloadKind(c.head), c.kind) << c.head;
}

TEST(DownloadNames, AddressesAndExtensions) {
  struct Case { const char* address; const char* name; };
  for (const Case& c : std::vector<Case>{{"http://a.org/pic.png", "/t/FileDownload.png"},
                                         {"https://a.org/dir/clip.MP3?x=1", "/t/FileDownload.MP3"},
                                         {"http://a.org/dir/", "/t/FileDownload"},
                                         {"http://a.org", "/t/FileDownload"},
                                         {"http://a.org/x.toolong", "/t/FileDownload.toolong"},
                                         {"http://a.org/x.p/../sh", "/t/FileDownload"},
                                         {"http://a.org/a.b$c", "/t/FileDownload.b$c"},
                                         {"http://a.org/trailing.", "/t/FileDownload"},
                                         {"http://a.org/noext", "/t/FileDownload"}})
    EXPECT_EQ(DownloadTargetName("/t", c.address), c.name) << c.address;
  EXPECT_TRUE(IsWebAddress("HTTPS://x"));
  EXPECT_FALSE(IsWebAddress("file:///etc/passwd"));
  EXPECT_FALSE(IsWebAddress("http://"));
}

TEST_F(MediaMembersTest, FilesComeFromTheNetOrTheDisk) {
  const std::string png = (dir.path() / "p.png").string();
  ASSERT_TRUE(TPicture::Pattern(20, 20).SaveAs(png, "PNG"));
  const QByteArray body = QByteArray::fromStdString(ReadAll(png));
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = server.nextPendingConnection())
      QObject::connect(s, &QTcpSocket::readyRead, s, [s, body] {
        s->readAll();
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
      });
  });
  TImageRegistry images;
  const std::string address = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/picture.png";
  sink.AnswerInput(address);
  const std::int32_t p = DownloadFile(images, false, true);
  ASSERT_NE(p, 0) << sink.Last();
  EXPECT_EQ(Text(images, p), address);
  EXPECT_EQ(sink.prompts.at(0), "Provide the Internet address|Address:|http://");
  std::string file;
  int status = -1;
  std::int32_t q = p;
  images.GetMemberFile(q, 0, file, false, status);
  EXPECT_EQ(ReadAll(file), body.toStdString());

  // An address without an extension: the content names the file's kind.
  sink.AnswerInput("http://127.0.0.1:" + std::to_string(server.serverPort()) + "/get?id=7");
  const std::int32_t sniffed = DownloadFile(images, false, true);
  ASSERT_NE(sniffed, 0) << sink.Last();
  q = sniffed;
  images.GetMemberFile(q, 0, file, false, status);
  EXPECT_EQ(fs::path(file).extension(), ".png");
  EXPECT_FALSE(fs::exists(fs::path(RegistryCollection().TempFolder()) / "FileDownload.png"));

  sink.AnswerInput("ftp://127.0.0.1/x.png");
  EXPECT_EQ(DownloadFile(images, false, true), 0);
  EXPECT_EQ(sink.Last(), "Cannot download ftp://127.0.0.1/x.png");
  sink.CancelInput();
  EXPECT_EQ(DownloadFile(images, false, true), 0);

  // From the disk: an empty file is refused; a chosen file may be deleted afterwards.
  const std::string empty = (dir.path() / "empty.png").string();
  WriteText(empty, "");
  ChooseRegistryFile = [&](int, const std::string&) { return empty; };
  EXPECT_EQ(DownloadFile(images, false, false), 0);
  EXPECT_EQ(sink.Last(), "Cannot import empty files");
  ChooseRegistryFile = [&](int, const std::string&) { return png; };
  // The file is deleted only when the user asks for it, with a plain Yes/No question.
  sink.Answer(mrNo);
  sink.Answer(mrNo);
  EXPECT_NE(DownloadFile(images, false, false), 0);
  EXPECT_TRUE(fs::exists(png));
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.shown.back().text, "Do you want to delete this file:\r\n" + png);
  EXPECT_EQ(sink.shown.back().kind, TMsgDlgKind::YesNo);
  sink.Answer(mrNo);
  sink.Answer(mrYes);
  EXPECT_NE(DownloadFile(images, false, false), 0);
  EXPECT_FALSE(fs::exists(png));
}

// A failed download is told once, by the download with its reason; after a refused write closed the
// collection's gate, a download makes nothing in it (not even the temporary folder) and says so once.
TEST_F(MediaMembersTest, AFailedDownloadIsToldOnceAndAStoppedCollectionGetsNothing) {
  TLocalHttpServer server;
  ASSERT_TRUE(server.server.isListening());
  TImageRegistry images;
  const std::string missing = server.Url("/missing.png");
  sink.AnswerInput(missing);
  EXPECT_EQ(DownloadFile(images, false, true), 0);
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << sink.Last();
  EXPECT_EQ(sink.Last().rfind("Download error\r\n" + missing + "\r\n", 0), 0u) << sink.Last();
  EXPECT_NE(sink.Last().find("Not Found"), std::string::npos) << sink.Last();

  const std::string temp = link.basePath + "/temp";
  fs::remove_all(temp);
  WriteText(link.basePath + "/source", "data");
  GuardWrites({link.basePath + "/"});
  ArmWriteFault({ENOSPC, fcEveryCall, link.basePath, 1});
  std::error_code ec;
  EXPECT_FALSE(CopyFileOver(link.basePath + "/source", link.basePath + "/copy", ec));
  DisarmWriteFault();
  ASSERT_TRUE(WriteGateClosed(temp));
  server.answers["/picture.png"] = {"GIF89a"};
  sink.Clear();
  sink.AnswerInput(server.Url("/picture.png"));
  EXPECT_EQ(DownloadFile(images, false, true), 0);
  UnguardWrites();
  EXPECT_FALSE(fs::exists(temp));
  ASSERT_EQ(sink.Texts(TMsgDlgKind::Error).size(), 1u) << sink.Last();
  EXPECT_NE(sink.Last().find("No space left on device"), std::string::npos) << sink.Last();
}

// The question about the user's own file comes once it is in the collection, and each answer does what it
// says: Yes and Cancel keep the file, No offers to delete it. A file that could not be imported is never
// asked about. Deleting an ".htm" page takes its "_files" folder along.
TEST_F(MediaMembersTest, TheImportAsksAboutTheUsersFileOnceItIsImported) {
  struct CountingSink : ScriptedSink {
    TRegistry* registry = nullptr;
    std::vector<std::int32_t> countsAsked;
    int Show(const TMessageRequest& r) override {
      countsAsked.push_back(registry->SubsetCount(0));
      return ScriptedSink::Show(r);
    }
  };
  const struct {
    std::vector<int> answers;
    bool kept;
    std::vector<TMsgDlgKind> questions;
  } cases[] = {
      {{mrYes}, true, {TMsgDlgKind::Question}},
      {{mrNo, mrNo}, true, {TMsgDlgKind::Question, TMsgDlgKind::YesNo}},
      {{mrNo, mrYes}, false, {TMsgDlgKind::Question, TMsgDlgKind::YesNo}},
      {{mrCancel}, true, {TMsgDlgKind::Question}},
  };
  TImageRegistry images;
  int n = 0;
  for (const auto& c : cases) {
    const std::string png = (dir.path() / ("mine" + std::to_string(++n) + ".png")).string();
    ASSERT_TRUE(TPicture::Pattern(20, 20).SaveAs(png, "PNG"));
    ChooseRegistryFile = [&](int, const std::string&) { return png; };
    CountingSink asked;
    asked.registry = &images;
    for (int a : c.answers) asked.Answer(a);
    const std::int32_t before = images.SubsetCount(0);
    const std::int32_t p = DownloadFile(images, false, false);
    EXPECT_NE(p, 0) << n;
    EXPECT_EQ(images.SubsetCount(0), before + 1) << n;
    EXPECT_EQ(fs::exists(png), c.kept) << n;
    ASSERT_EQ(asked.shown.size(), c.questions.size()) << n;
    for (std::size_t i = 0; i < c.questions.size(); ++i) EXPECT_EQ(asked.shown[i].kind, c.questions[i]) << n;
    EXPECT_EQ(asked.shown[0].text, "Leave the imported file in its original location?");
    EXPECT_EQ(asked.countsAsked[0], before + 1) << "asked after the import, case " << n;
  }
  SetMessageSink(&sink);

  // Deleting a page: the ".htm" page's folder of pictures goes with it; the others keep their folders.
  TBinaryRegistry pages;
  for (const std::string ext : {".htm", ".html", ".txt"}) {
    SCOPED_TRACE(ext);
    const fs::path page = dir.path() / ("page" + ext);
    WriteText(page.string(), "<html><body>a page</body></html>");
    const fs::path folder = dir.path() / "page_files";
    WriteText((folder / "p.png").string(), "picture");
    ChooseRegistryFile = [&](int, const std::string&) { return page.string(); };
    ScriptedSink asked;
    asked.Answer(mrNo);
    asked.Answer(mrYes);
    ASSERT_NE(DownloadFile(pages, false, false), 0);
    EXPECT_FALSE(fs::exists(page));
    EXPECT_EQ(fs::exists(folder), ext != ".htm");
    fs::remove_all(folder);
  }
  SetMessageSink(&sink);
}

// An object's document is handed over as a link in the collection's temp/documents, named like the document.
// A documents folder that leads out of the collection is never written to (the user's file of that name
// stays as it is), and a member file outside the collection is handed over itself.
TEST_F(MediaMembersTest, ADocumentLinkIsMadeOnlyInsideTheCollection) {
  const fs::path collection = dir.path() / "coll";
  const fs::path member = collection / "elements" / "1.ole";
  WriteText(member.string(), "member");
  WriteText((dir.path() / "outside" / "report.doc").string(), "the user's own file");
  WriteText((dir.path() / "secondary" / "2.ole").string(), "elsewhere");
  const fs::path temp = collection / "temp";

  const std::string link = OLEDocumentLink(member.string(), "report.doc", temp.string());
  EXPECT_EQ(link, (temp / "documents" / "report.doc").string());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(link), "member");
  EXPECT_EQ(OLEDocumentLink((dir.path() / "secondary" / "2.ole").string(), "other.doc", temp.string()),
            (dir.path() / "secondary" / "2.ole").string());
  EXPECT_FALSE(fs::exists(temp / "documents" / "other.doc"));

  fs::remove_all(temp / "documents");
  fs::create_directory_symlink(dir.path() / "outside", temp / "documents");
  EXPECT_EQ(OLEDocumentLink(member.string(), "report.doc", temp.string()), member.string());
  EXPECT_FALSE(fs::is_symlink(dir.path() / "outside" / "report.doc"));
  EXPECT_EQ(ReadAll((dir.path() / "outside" / "report.doc").string()), "the user's own file");
}

// A document comes in as an OLE member under its file's name without a question, both from the element
// window's insert and from the registry's import; the same name again gets a unique variant and leaves
// the first member and its file as they were.
TEST_F(MediaMembersTest, OLEDocumentsComeInUnderTheirNamesWithoutAQuestion) {
  SilentRegistryChanges = false;
  TOLERegistry ole;
  const std::string doc = (dir.path() / "report.odt").string();
  WriteText(doc, "first");
  const std::int32_t first = ImportOLEFile(ole, doc);
  ASSERT_NE(first, 0) << sink.Last();
  EXPECT_EQ(Text(ole, first), doc);
  const std::string firstFile = LoadOLEObject(ole, first);
  WriteText(doc, "second");
  const std::int32_t second = ImportFileAsMember(ole, doc, "", false, true, 0);
  ASSERT_NE(second, 0) << sink.Last();
  EXPECT_NE(second, first);
  const std::string name = Text(ole, second);
  EXPECT_NE(name, doc);
  EXPECT_EQ(name.rfind(doc, 0), 0u) << name;
  EXPECT_EQ(Text(ole, first), doc);
  EXPECT_EQ(LoadOLEObject(ole, first), firstFile);
  EXPECT_EQ(ReadAll(firstFile), "first");
  EXPECT_EQ(ReadAll(LoadOLEObject(ole, second)), "second");
  EXPECT_TRUE(sink.prompts.empty()) << sink.prompts.front();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
}

// Program and OLE members whose files were moved to the collection's secondary storage are found there:
// the program is asked about and run from there, the document is handed over from there.
TEST_F(MediaMembersTest, ProgramsAndDocumentsAreFoundInTheSecondaryStorage) {
  link.secondaryPath = (dir.path() / "secondary").string();
  TBinaryRegistry programs;
  TOLERegistry ole;
  const std::string tool = (dir.path() / "tool.desktop").string(), doc = (dir.path() / "notes.odt").string();
  WriteText(tool, "#!/bin/sh\necho hi\n");
  WriteText(doc, "document");
  std::int32_t program = ImportFileAsMember(programs, tool, "tool", false, true, 0);
  const std::int32_t document = ImportOLEFile(ole, doc);
  ASSERT_TRUE(program != 0 && document != 0) << sink.Last();
  // Each member's file moves to the same place under the secondary storage.
  const auto moveToSecondary = [&](TRegistry& r, std::int32_t p) {
    std::string primary;
    int status = -1;
    r.GetMemberFile(p, 0, primary, false, status);
    EXPECT_EQ(status, sfFound);
    const std::string ext = fs::path(primary).extension().string().substr(1);
    const std::string secondary = link.GetSlotPath(Record(r, p).FilespaceSlot, ext, 3);
    EXPECT_NE(secondary, primary);
    fs::create_directories(fs::path(secondary).parent_path());
    fs::rename(primary, secondary);
    return secondary;
  };
  const std::string programFile = moveToSecondary(programs, program);
  const std::string documentFile = moveToSecondary(ole, document);

  sink.Answer(mrYes);
  RunProgram(programs, program);
  EXPECT_FALSE(sink.shown.empty());
  EXPECT_NE(sink.Last().find("File: " + programFile + "\r\n"), std::string::npos) << sink.Last();
  EXPECT_EQ(started, std::vector<std::string>{programFile});
  EXPECT_EQ(LoadOLEObject(ole, document), documentFile);
  EXPECT_EQ(ReadAll(LoadOLEObject(ole, document)), "document");
}
