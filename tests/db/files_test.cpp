// Stored files through their commands: copies on disk and rows in a real database.
#include <sys/stat.h>

#include "db_fixture.hpp"
#include "host/crypto.hpp"
#include "src/db/file_storage.hpp"
#include "src/db/unfinished_copies.hpp"
#include "support/files.hpp"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace qvdbtest;
namespace db = quillvane::db;
namespace fs = std::filesystem;

class FilesTest : public DbTest {
 protected:
  CallResult run(const std::string& name, Json args, host::App* app = nullptr) {
    return qvtest::call_command(name, std::move(args), app);
  }
  fs::path source(const std::string& name, const std::string& content) {
    auto dir = tmp.path() / "src";
    fs::create_directories(dir);
    auto p = dir / name;
    host::fs::write_file_atomic(p, content);
    return p;
  }
  CallResult add(const fs::path& path, const std::string& original = "orig") {
    return run("add_file", {{"request", {{"filePath", path.string()}, {"originalName", original}}}});
  }
  // Every stored copy, relative to the files folder.
  std::vector<std::string> stored() {
    std::vector<std::string> out;
    auto root = data_dir() / "files";
    if (!fs::exists(root)) return out;
    for (auto& e : fs::recursive_directory_iterator(root))
      if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string count_rows() { return *RawDb(db_file()).value("SELECT count(*) FROM files"); }
};

TEST_F(FilesTest, NamesToFolderStoredNameTypeAndMime) {
  struct Case {
    std::string name;
    std::string folder;
    std::string suffix;  // after the id
    std::string type;
    std::optional<std::string> mime;
  };
  const std::vector<Case> cases = {
      {"Photo.JPG", "images", ".jpg", "image", "image/jpeg"},
      {"notes.Markdown", "documents", ".markdown", "text", "text/markdown"},
      {"Makefile", "documents", "", "other", std::nullopt},
      {".bashrc", "documents", "", "other", std::nullopt},
      {"report.", "documents", "", "other", std::nullopt},
      {"archive.tar.gz", "documents", ".gz", "other", "application/gzip"},
      {"ten.abcdefghij", "documents", ".abcdefghij", "other", std::nullopt},
      {"eleven.abcdefghijk", "documents", "", "other", std::nullopt},
      {"paper.PDF", "documents", ".pdf", "pdf", "application/pdf"},
      {"main.rs", "documents", ".rs", "code", "application/rls-services+xml"},
      {"letter.docx", "documents", ".docx", "document",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content = "content of " + c.name;
    auto src = source(c.name, content);
    auto r = add(src, "Original " + c.name);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(r.value.is_string());
    std::string id = r.value.get<std::string>();
    auto expected_path = data_dir() / "files" / c.folder / (id + c.suffix);
    EXPECT_TRUE(fs::is_regular_file(expected_path)) << expected_path;
    EXPECT_EQ(host::fs::read_file(expected_path), content);

    auto got = run("get_file", {{"fileId", id}});
    ASSERT_TRUE(got.ok) << got.error;
    const Json& f = got.value;
    EXPECT_EQ(f["original_name"], "Original " + c.name);
    EXPECT_EQ(f["file_path"], expected_path.string());
    EXPECT_EQ(f["file_type"], c.type);
    EXPECT_EQ(f["file_size"], static_cast<std::int64_t>(content.size()));
    if (c.mime) EXPECT_EQ(f["mime_type"], *c.mime);
    else EXPECT_TRUE(f["mime_type"].is_null()) << f["mime_type"];
    EXPECT_EQ(f["hash"], host::crypto::sha256_hex(content));
  }
}

TEST_F(FilesTest, GetFileAnswersTheElevenKeysInOrder) {
  auto r = add(source("a.txt", "abc"));
  ASSERT_TRUE(r.ok) << r.error;
  auto got = run("get_file", {{"fileId", r.value}});
  ASSERT_TRUE(got.ok);
  std::vector<std::string> keys;
  for (auto& [k, v] : got.value.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "original_name", "file_path", "file_type", "file_size", "mime_type",
                                            "hash", "created_at", "updated_at", "sync_status", "cloud_url"}));
  EXPECT_EQ(got.value["sync_status"], "pending");
  EXPECT_TRUE(got.value["cloud_url"].is_null());
  EXPECT_EQ(got.value["created_at"], got.value["updated_at"]);
  EXPECT_TRUE(got.value["file_size"].is_number_integer());
  EXPECT_EQ(got.value["hash"], "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(FilesTest, SameSourceTwiceGivesTwoRowsAndOneHash) {
  auto src = source("same.md", "# same");
  auto a = add(src), b = add(src);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_NE(a.value, b.value);
  RawDb raw(db_file());
  auto rows = raw.rows("SELECT DISTINCT hash FROM files");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], host::crypto::sha256_hex("# same"));
  EXPECT_EQ(count_rows(), "2");
  EXPECT_EQ(stored().size(), 2u);
}

// The hash and size describe the bytes actually stored, also for a larger file
// that is copied in many pieces.
TEST_F(FilesTest, LargeFileIsHashedAsStored) {
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) & 0xFF);
  auto r = add(source("big.bin", big));
  ASSERT_TRUE(r.ok) << r.error;
  auto f = run("get_file", {{"fileId", r.value}}).value;
  EXPECT_EQ(f["file_size"], static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(f["hash"], host::crypto::sha256_hex(big));
  EXPECT_EQ(host::crypto::sha256_hex(*host::fs::read_file(f["file_path"].get<std::string>())), f["hash"]);
}

TEST_F(FilesTest, SourcesThatAreNotRegularFilesAreRefused) {
  auto dir = tmp.path() / "a-directory";
  fs::create_directories(dir);
  auto fifo = tmp.path() / "a-pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A readable file, named by paths that hide a NUL: the system sees the
  // text before it, the extension rules would see the text after it.
  const std::string readable = source("ok.txt", "plain text").string();
  struct Case {
    std::string name;
    fs::path path;
  };
  const std::vector<Case> cases = {
      {"missing", tmp.path() / "no-such-file.txt"},
      {"directory", dir},
      {"pipe without writer", fifo},
      {"device", "/dev/null"},
      {"NUL before an image extension", readable + std::string("\0.png", 5)},
      {"NUL before a climb", readable + std::string("\0/../../x.exe", 14)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = add(c.path);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Failed to read file contents");
  }
  EXPECT_EQ(count_rows(), "0");
  EXPECT_EQ(stored(), std::vector<std::string>{});
  // The storage folders exist all the same.
  EXPECT_TRUE(fs::is_directory(data_dir() / "files" / "documents"));
  EXPECT_TRUE(fs::is_directory(data_dir() / "files" / "images"));
}

TEST_F(FilesTest, FailedInsertLeavesNoCopy) {
  RawDb(db_file()).exec("CREATE TRIGGER no_files BEFORE INSERT ON files BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto r = add(source("x.png", "png bytes"));
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Failed to insert file into database");
  EXPECT_EQ(count_rows(), "0");
  EXPECT_EQ(stored(), std::vector<std::string>{});
  EXPECT_NE(log_text().find("[app_lib::db::repositories::files_repository][ERROR] Raw Sqlite error: refused"),
            std::string::npos);
}

// With an application but no database, the copy is made and then removed again.
TEST_F(FilesTest, NoRepositoryLeavesNoCopy) {
  db::testing::reset_db_path();
  FakeApp app(tmp.path() / "appdata");
  auto src = source("y.txt", "y");
  auto r = run("add_file", {{"request", {{"filePath", src.string()}, {"originalName", "y"}}}}, &app);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Failed to intialise file repository");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "appdata" / "files" / "documents"));
  EXPECT_TRUE(fs::is_empty(tmp.path() / "appdata" / "files" / "documents"));

  EXPECT_EQ(run("get_file", {{"fileId", "x"}}).error, "Failed to intialise file repository");
  EXPECT_EQ(run("delete_file", {{"fileId", "x"}}).error, "Failed to initialise file repository");
  // Without an application or a database there is no data directory at all.
  EXPECT_EQ(add(src).error, "Failed to get application data directory");
}

TEST_F(FilesTest, UploadRequestForms) {
  auto src = source("arr.txt", "arr");
  auto r = run("add_file", {{"request", Json::array({src.string(), "from array"})}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(run("get_file", {{"fileId", r.value}}).value["original_name"], "from array");

  struct Case {
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Json::object(), "invalid args `request` for command `add_file`: command add_file missing required key request"},
      {{{"request", Json::array({src.string()})}},
       "invalid args `request` for command `add_file`: invalid length 1, expected struct FileUploadRequest with 2 elements"},
      {{{"request", {{"filePath", src.string()}}}}, "invalid args `request` for command `add_file`: missing field `originalName`"},
      {{{"request", {{"filePath", 5}, {"originalName", "n"}}}},
       "invalid args `request` for command `add_file`: invalid type: integer `5`, expected a string for key `filePath`"},
      {{{"request", "text"}}, "invalid args `request` for command `add_file`: invalid type: string, expected struct FileUploadRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(run("add_file", c.args).error, c.error);
  }
  EXPECT_EQ(count_rows(), "1");
}

TEST_F(FilesTest, GetFileIds) {
  auto r = add(source("g.txt", "g"));
  ASSERT_TRUE(r.ok);
  std::string id = r.value.get<std::string>();
  struct Case {
    std::string file_id;
    bool ok;
    std::string error;  // when refused
    bool found;
  };
  const std::vector<Case> cases = {
      {id, true, "", true},
      {"01234567-0000-7000-8000-000000000000", true, "", false},
      {"", false, "File id cannot be empty", false},
      {"   ", false, "File id cannot be empty", false},
      {"\t\n\u3000", false, "File id cannot be empty", false},
      {" " + id + " ", true, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.file_id + "'");
    auto g = run("get_file", {{"fileId", c.file_id}});
    ASSERT_EQ(g.ok, c.ok) << g.error;
    if (!c.ok) EXPECT_EQ(g.error, c.error);
    else EXPECT_EQ(g.value.is_null(), !c.found);
  }
  EXPECT_NE(log_text().find("Attempting to find file by id:" + id), std::string::npos);
}

TEST_F(FilesTest, DeleteFile) {
  auto a = add(source("a.txt", "a")).value.get<std::string>();
  auto stored_a = run("get_file", {{"fileId", a}}).value["file_path"].get<std::string>();
  auto r = run("delete_file", {{"fileId", a}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_FALSE(fs::exists(stored_a));
  EXPECT_TRUE(run("get_file", {{"fileId", a}}).value.is_null());
  EXPECT_NE(log_text().find("[app_lib::commands::files][DEBUG] Successfully deleted file with id: " + a), std::string::npos);

  // Twice: the row is gone.
  auto again = run("delete_file", {{"fileId", a}});
  ASSERT_FALSE(again.ok);
  EXPECT_EQ(again.error, "File not found with id: " + a);

  // The copy was already removed by hand: the row goes, quietly.
  auto b = add(source("b.txt", "b")).value.get<std::string>();
  fs::remove(run("get_file", {{"fileId", b}}).value["file_path"].get<std::string>());
  r = run("delete_file", {{"fileId", b}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(log_text().find("Successfully deleted file with id: " + b), std::string::npos);
  EXPECT_EQ(count_rows(), "0");

  EXPECT_EQ(run("delete_file", {{"fileId", " "}}).error, "File id cannot be empty");
}

TEST_F(FilesTest, DeletingAFileReleasesTheItemThatUsedIt) {
  auto id = add(source("att.pdf", "%PDF")).value.get<std::string>();
  RawDb raw(db_file());
  raw.exec("INSERT INTO knowledge_items (id, user_id, title, content, content_hash, knowledge_item_type, created_at, "
           "updated_at, file_id) VALUES ('k', 'u', 't', '{}', 'h', 'note', 1, 1, '" + id + "')");
  ASSERT_TRUE(run("delete_file", {{"fileId", id}}).ok);
  auto item = raw.rows("SELECT file_id FROM knowledge_items WHERE id = 'k'");
  ASSERT_EQ(item.size(), 1u);
  EXPECT_EQ(item[0][0], std::nullopt);
}

TEST_F(FilesTest, DeleteFailuresKeepWhatTheyCan) {
  auto id = add(source("keep.txt", "keep")).value.get<std::string>();
  auto path = run("get_file", {{"fileId", id}}).value["file_path"].get<std::string>();
  RawDb raw(db_file());
  raw.exec("CREATE TRIGGER no_delete BEFORE DELETE ON files BEGIN SELECT RAISE(ABORT, 'kept'); END");
  EXPECT_EQ(run("delete_file", {{"fileId", id}}).error, "Failed to delete file from database");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(count_rows(), "1");
  raw.exec("DROP TRIGGER no_delete");

  // A copy that cannot be removed (a non-empty folder has taken its place):
  // the row is gone, the answer names the path.
  fs::remove(path);
  fs::create_directories(fs::path(path) / "inner");
  EXPECT_EQ(run("delete_file", {{"fileId", id}}).error, "Failed to delete physical file: " + path);
  EXPECT_EQ(count_rows(), "0");
  EXPECT_TRUE(fs::exists(path));
}

// While its row is not yet in the database, a copy carries a temporary name:
// a kill at that moment must not leave a partial file under a stored name.
TEST_F(FilesTest, ACopyWaitingForItsRowHasATemporaryName) {
  std::string content(512 * 1024, 'x');
  auto src = source("wait.txt", content);
  RawDb writer(db_file());
  writer.exec("BEGIN IMMEDIATE");  // the insert waits for this transaction
  CallResult result;
  std::thread adder([&] { result = add(src); });
  std::vector<std::string> seen;
  for (int i = 0; i < 400 && seen.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    seen = stored();
  }
  writer.exec("COMMIT");
  adder.join();
  ASSERT_EQ(seen.size(), 1u);
  auto name = fs::path(seen[0]).filename().string();
  EXPECT_NE(db::stored_name_of_partial(name), std::nullopt) << name;
  ASSERT_TRUE(result.ok) << result.error;
  std::string id = result.value.get<std::string>();
  EXPECT_EQ(stored(), std::vector<std::string>{"documents/" + id + ".txt"});
  EXPECT_EQ(host::fs::read_file(data_dir() / "files" / "documents" / (id + ".txt")), content);
}

// At start-up a temporary copy whose row made it takes its stored name; any
// other temporary copy goes; everything else stays.
TEST_F(FilesTest, UnfinishedCopiesAreFinishedOrClearedAtStart) {
  const std::string with_row = add(source("a.txt", "row")).value.get<std::string>();
  const std::string both = add(source("b.png", "both")).value.get<std::string>();
  const std::string orphan = add(source("c.md", "orphan")).value.get<std::string>();
  RawDb(db_file()).exec("DELETE FROM files WHERE id = '" + orphan + "'");
  auto docs = data_dir() / "files" / "documents";
  auto images = data_dir() / "files" / "images";
  // A kill between the insert and the rename.
  fs::rename(docs / (with_row + ".txt"), docs / ("." + with_row + ".txt.tmp-0123456789ab"));
  // A temporary copy beside a finished one.
  host::fs::write_file_atomic(images / ("." + both + ".png.tmp-abcdefabcdef"), "both");
  struct Case {
    fs::path path;
    bool kept;
  };
  const std::vector<Case> others = {
      {docs / ".0190aaaa-bbbb-7ccc-8ddd-eeeeeeeeeeee.pdf.tmp-00000000ffff", false},  // no row
      {docs / ".0190aaaa-bbbb-7ccc-8ddd-eeeeeeeeeeee.tmp-00000000ffff", false},
      {docs / (orphan + ".md"), true},  // a stored copy without a row is not ours to judge
      {docs / ".0190aaaa-bbbb-7ccc-8ddd-eeeeeeeeeeee.pdf.tmp-00000000FFFF", true},
      {docs / ".notes.txt.tmp-0123456789ab", true},
      {docs / ".0190aaaa-bbbb-7ccc-8ddd-eeeeeeeeeeee.a.b.tmp-0123456789ab", true},
      {docs / "user-file.txt", true},
  };
  for (const auto& c : others)
    if (!fs::exists(c.path)) host::fs::write_file_atomic(c.path, "x");

  host::block_on(db::finish_unfinished_copies(data_dir()));
  EXPECT_EQ(host::fs::read_file(docs / (with_row + ".txt")), "row");
  EXPECT_FALSE(fs::exists(docs / ("." + with_row + ".txt.tmp-0123456789ab")));
  EXPECT_FALSE(fs::exists(images / ("." + both + ".png.tmp-abcdefabcdef")));
  EXPECT_EQ(host::fs::read_file(images / (both + ".png")), "both");
  for (const auto& c : others) EXPECT_EQ(fs::exists(c.path), c.kept) << c.path;
}

// A deletion that a full disk cut short leaves the copy under its deletion
// name (emptied) and the row in place; the next "delete_file" of that id or
// the next start finishes it. Nothing else is taken for such a name.
TEST_F(FilesTest, DeletionsCutShortByAFullDiskAreFinished) {
  auto docs = data_dir() / "files" / "documents";
  auto cut_short = [&](const std::string& name, const std::string& content) {
    auto id = add(source(name, content)).value.get<std::string>();
    auto stored = fs::path(run("get_file", {{"fileId", id}}).value["file_path"].get<std::string>());
    auto marked = stored.parent_path() / db::deletion_name_for(stored.filename().string());
    fs::rename(stored, marked);
    fs::resize_file(marked, 0);
    return std::pair{id, marked};
  };
  auto [again_id, again_marked] = cut_short("again.txt", "again");
  auto [start_id, start_marked] = cut_short("start.png", "start");
  auto [gone_id, gone_marked] = cut_short("gone.md", "gone");
  RawDb(db_file()).exec("DELETE FROM files WHERE id = '" + gone_id + "'");
  const std::string kept = add(source("kept.txt", "kept")).value.get<std::string>();
  const std::vector<fs::path> not_ours = {
      docs / ".notes.txt.deleting",
      docs / ".0190aaaa-bbbb-7ccc-8ddd-eeeeeeeeeeee.a.b.deleting",
      docs / "0190aaaa-bbbb-7ccc-8ddd-eeeeeeeeeeee.deleting",
  };
  for (const auto& p : not_ours) host::fs::write_file_atomic(p, "x");

  // The user deletes it again: the row goes, and what was left of the copy.
  auto r = run("delete_file", {{"fileId", again_id}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(fs::exists(again_marked));
  EXPECT_TRUE(run("get_file", {{"fileId", again_id}}).value.is_null());

  // The next start finishes the rest.
  host::block_on(db::finish_unfinished_copies(data_dir()));
  EXPECT_TRUE(run("get_file", {{"fileId", start_id}}).value.is_null());
  EXPECT_FALSE(fs::exists(start_marked));
  EXPECT_FALSE(fs::exists(gone_marked));
  EXPECT_EQ(count_rows(), "1");
  EXPECT_FALSE(run("get_file", {{"fileId", kept}}).value.is_null());
  for (const auto& p : not_ours) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_NE(log_text().find("Finished deleting file " + start_id), std::string::npos);
}

int mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The library is the user's alone: the data folder, the storage folders and
// every copy give group and others nothing, whatever the source allowed and
// whatever the process's file-creation mask. Copies and folders of an
// earlier build are tightened at the next start, as the database file is;
// a link in the storage is not followed.
TEST_F(FilesTest, StoredCopiesAndTheirFoldersAreTheOwnersAlone) {
  qvtest::ScopedUmask umask(0);  // the widest mask, so that nothing rests on the usual 022
  struct Case {
    const char* name;
    mode_t source_mode;
  };
  const std::vector<Case> cases = {{"shared.txt", 0644}, {"script.py", 0755}, {"open.png", 0666}, {"mine.pdf", 0600}};
  std::vector<fs::path> copies;
  for (const auto& c : cases) {
    auto src = source(c.name, c.name);
    ASSERT_EQ(::chmod(src.c_str(), c.source_mode), 0);
    auto r = add(src);
    ASSERT_TRUE(r.ok) << r.error;
    copies.push_back(run("get_file", {{"fileId", r.value}}).value.at("file_path").get<std::string>());
    EXPECT_EQ(mode_of(copies.back()), 0600) << c.name;
  }
  const std::vector<fs::path> folders = {data_dir(), data_dir() / "files", data_dir() / "files" / "documents",
                                         data_dir() / "files" / "images"};
  for (const auto& f : folders) EXPECT_EQ(mode_of(f), 0700) << f;

  // As an earlier build left them, with a link to a file outside.
  for (const auto& f : folders) ::chmod(f.c_str(), 0755);
  ::chmod(copies[0].c_str(), 0644);
  ::chmod(copies[1].c_str(), 0755);
  auto outside = source("outside.txt", "not ours");
  ::chmod(outside.c_str(), 0644);
  fs::create_symlink(outside, data_dir() / "files" / "documents" / "link.txt");
  db::testing::reset_db_path();
  testing::internal::CaptureStdout();
  host::block_on(db::init_database_at(data_dir()));
  host::log::flush();
  testing::internal::GetCapturedStdout();

  for (const auto& f : folders) EXPECT_EQ(mode_of(f), 0700) << f;
  EXPECT_EQ(mode_of(copies[0]), 0600);
  EXPECT_EQ(mode_of(copies[1]), 0700);  // the owner keeps what it had
  EXPECT_EQ(mode_of(copies[2]), 0600);
  EXPECT_EQ(mode_of(outside), 0644);
}

// A data folder shared with a group (2770) is still made private at start,
// and the log says so: one record per folder where something changed, with
// the mode it was found in (the set-group-id bit included) and, for files,
// how many and with which modes. Folders and files already private, and
// links, are not mentioned; nor is a data folder the start made itself,
// which is private from the moment it exists.
TEST_F(FilesTest, StartSaysWhichFoldersItMadePrivateAndHowTheyWere) {
  auto shared = add(source("shared.txt", "shared"));
  auto image = add(source("photo.png", "png"));
  ASSERT_TRUE(shared.ok && image.ok);
  const auto copy = [&](const CallResult& r) {
    return fs::path(run("get_file", {{"fileId", r.value}}).value.at("file_path").get<std::string>());
  };
  const fs::path docs = data_dir() / "files" / "documents", images = data_dir() / "files" / "images";

  struct Case {
    const char* what;
    std::vector<std::pair<fs::path, mode_t>> modes;  // set before the start
    std::vector<std::string> records;                // expected, in this order
    bool first_start = false;                        // no data folder before the start
  };
  const std::string data = data_dir().string();
  const std::vector<Case> cases = {
      {"everything already private", {}, {}},
      {"a data folder shared with a group, with its database",
       {{data_dir(), 02770}, {db_file(), 0660}},
       {"Made the folder " + data + " private: it was 2770, it is now 0700; 1 file in it was open to others "
        "(mode 0660) and is now private"}},
      {"storage folders and copies of an earlier build",
       {{data_dir() / "files", 0755}, {docs, 0755}, {copy(shared), 0644}, {copy(image), 0640}},
       {"Made the folder " + data + "/files private: it was 0755, it is now 0700",
        "Made the folder " + docs.string() + " private: it was 0755, it is now 0700; 1 file in it was open to "
        "others (mode 0644) and is now private",
        "Made the files in the folder " + images.string() + " private: 1 file in it was open to others "
        "(mode 0640) and is now private"}},
      {"only a copy, the folders private",
       {{copy(image), 0666}},
       {"Made the files in the folder " + images.string() + " private: 1 file in it was open to others (mode "
        "0666) and is now private"}},
      {"a first start, with no data folder yet", {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [path, mode] : c.modes) ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    const auto before = log_text().size();
    db::testing::reset_db_path();
    {
      qvtest::ScopedUmask mask(022);  // a desktop session's: a plain mkdir would make 0755
      if (c.first_start) fs::remove_all(data_dir());
      testing::internal::CaptureStdout();
      host::block_on(db::init_database_at(data_dir()));
    }
    host::log::flush();
    testing::internal::GetCapturedStdout();

    std::vector<std::string> records;
    std::istringstream lines(log_text().substr(before));
    for (std::string line; std::getline(lines, line);)
      if (line.find("[app_lib::db::private_storage]") != std::string::npos)
        records.push_back(line.substr(line.find("] ") + 2));
    EXPECT_EQ(records, c.records);
    for (const auto& [path, mode] : c.modes) EXPECT_EQ(mode_of(path) & 077, 0) << path;
    EXPECT_EQ(mode_of(data_dir()), 0700);
  }
}

// The row answers the copy's path to the page as JSON text, so a data folder
// whose path is not UTF-8 (a home folder named in Latin-1) stores nothing and
// says why; the copy's path used to be recorded with U+FFFD in place of the
// bad bytes, naming a file that does not exist. A source reached through a
// link to such a name is copied as any other: its path is never shown.
TEST_F(FilesTest, PathsThatAreNotUtf8AreNeverRecorded) {
  fs::create_directories(tmp.path() / "src");
  const fs::path latin1 = tmp.path() / "src" / "only\xe9.txt";
  { std::ofstream(latin1) << "latin-1 name"; }
  fs::create_symlink(latin1, tmp.path() / "src" / "plain.txt");
  const fs::path bad_data = tmp.path() / "donn\xe9" "es";

  struct Case {
    const char* what;
    fs::path data;    // the application's data folder
    fs::path source;  // what the page names (always UTF-8 itself)
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"a plainly named link to a Latin-1 name", data_dir(), tmp.path() / "src" / "plain.txt", std::nullopt},
      {"a data folder named in Latin-1", bad_data, tmp.path() / "src" / "plain.txt",
       "The path \"" + tmp.path().string() + "/donn\\xe9es/files/documents/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rows = count_rows();
    qvdbtest::FakeApp app(c.data);
    auto r = run("add_file", {{"request", {{"filePath", c.source.string()}, {"originalName", "plain.txt"}}}}, &app);
    if (!c.error) {
      ASSERT_TRUE(r.ok) << r.error;
      auto row = run("get_file", {{"fileId", r.value}}).value;
      EXPECT_EQ(host::fs::read_file(row.at("file_path").get<std::string>()), "latin-1 name");
      continue;
    }
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.error.starts_with(*c.error)) << r.error;
    EXPECT_TRUE(r.error.ends_with(".txt\" is not valid UTF-8")) << r.error;
    EXPECT_EQ(count_rows(), rows);
    std::vector<fs::path> left;
    for (const auto& e : fs::recursive_directory_iterator(c.data))
      if (!e.is_directory()) left.push_back(e.path());
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

TEST(FileStorage, ExtensionRules) {
  EXPECT_EQ(db::path_extension("/a/b.c/name"), std::nullopt);
  EXPECT_EQ(db::path_extension("/a/.hidden"), std::nullopt);
  EXPECT_EQ(db::path_extension("/a/end."), std::string());
  EXPECT_EQ(db::path_extension("/a/x.TAR.Gz"), std::string("Gz"));
  // Not UTF-8: no usable extension.
  EXPECT_EQ(db::file_type_for("/a/x.\xff\xfe"), "other");
  EXPECT_EQ(db::stored_name_for("id", "/a/x.\xff"), "id");
  // Non-ASCII extensions are lower-cased as text, and measured in bytes.
  EXPECT_EQ(db::stored_name_for("id", "/a/x.ÉTÉ"), "id.été");
  EXPECT_EQ(db::stored_name_for("id", "/a/x.ééééé"), "id.ééééé");   // 10 bytes
  EXPECT_EQ(db::stored_name_for("id", "/a/x.éééééa"), "id");        // 11 bytes
  EXPECT_EQ(db::mime_type_for_path("/a/id.SVG"), "image/svg+xml");
  EXPECT_EQ(db::mime_type_for_path("/a/id"), std::nullopt);
}

}  // namespace
