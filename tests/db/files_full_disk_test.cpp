// "delete_file" on a disk with no room left, on a real small file system: the
// user deletes to make room, so a delete must not need room it cannot have.
#include <sys/stat.h>

#include "db_fixture.hpp"
#include "src/db/file_storage.hpp"
#include "support/small_disk.hpp"

namespace {

using namespace qvdbtest;
namespace db = quillvane::db;
namespace fs = std::filesystem;

// What a file of the library looks like from outside: its row and its copy.
struct Seen {
  bool row = false;
  std::optional<std::string> copy;  // the copy's content, when it is there
};

// A delete writes to the database's log, which on a full disk has no room to
// grow: every "delete_file" used to fail with "Failed to delete file from
// database". Now a copy large enough makes room for its own row's delete;
// one too small to help is kept, and the answer says the disk is full. In
// no case is a row left without its copy or a copy without its row.
TEST(FilesOnAFullDisk, DeletingMakesRoomOrAnswersThatTheDiskIsFull) {
  if (auto why = qvtest::small_disk_unavailable()) GTEST_SKIP() << *why;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(qvtest::run_on_small_disk(4 << 20, [](const fs::path& disk) {
    use_vendor_vec0();
    db::testing::reset_db_path();
    const auto data = disk / "data";
    testing::internal::CaptureStdout();
    host::block_on(db::init_database_at(data));
    testing::internal::GetCapturedStdout();
    auto run = [](const std::string& name, Json args) { return qvtest::call_command(name, args); };
    auto add = [&](const std::string& name, std::size_t size) {
      auto src = disk / name;
      EXPECT_FALSE(host::fs::write_file_atomic(src, std::string(size, 'c')));
      auto r = run("add_file", {{"request", {{"filePath", src.string()}, {"originalName", name}}}});
      EXPECT_TRUE(r.ok) << r.error;
      fs::remove(src);
      return r.value.get<std::string>();
    };
    std::map<std::string, fs::path> copies;
    auto seen = [&](const std::string& id) {
      Seen s;
      s.row = !run("get_file", {{"fileId", id}}).value.is_null();
      s.copy = host::fs::read_file(copies[id]);
      return s;
    };
    std::vector<std::string> large;
    for (int i = 0; i < 5; ++i) large.push_back(add("large-" + std::to_string(i) + ".pdf", 256 * 1024));
    const std::string small = add("small.txt", 100);
    for (const auto& id : large) copies[id] = data / "files" / "documents" / (id + ".pdf");
    copies[small] = data / "files" / "documents" / (small + ".txt");
    RawDb raw(data / "quillvane.sqlite");
    raw.exec("INSERT INTO knowledge_items (id, user_id, title, content, content_hash, knowledge_item_type, "
             "created_at, updated_at, file_id) VALUES ('k', 'u', 't', '{}', 'h', 'note', 1, 1, '" + large[0] + "')");

    qvtest::fill_disk(disk / "filler");
    // The disk really has no room for the database's writes.
    EXPECT_THROW(raw.exec("INSERT INTO settings (key, value, updated_at) VALUES ('k', 'v', 1)"), std::runtime_error);

    // Too small to make room: either the delete found room after all, or
    // the answer says the disk is full and the file is whole.
    auto r = run("delete_file", {{"fileId", small}});
    Seen s = seen(small);
    if (r.ok) {
      EXPECT_FALSE(s.row);
      EXPECT_FALSE(s.copy);
    } else {
      EXPECT_EQ(r.error, "Failed to delete file from database: the disk is full");
      EXPECT_TRUE(s.row);
      EXPECT_EQ(s.copy, std::string(100, 'c'));
    }

    // Five times over, each time on a disk filled again: every delete of a
    // large copy succeeds and leaves nothing of the file behind.
    for (const auto& id : large) {
      SCOPED_TRACE(id);
      qvtest::fill_disk(disk / "filler");
      r = run("delete_file", {{"fileId", id}});
      EXPECT_TRUE(r.ok) << r.error;
      s = seen(id);
      EXPECT_FALSE(s.row);
      EXPECT_FALSE(s.copy);
      EXPECT_FALSE(fs::exists(copies[id].parent_path() / db::deletion_name_for(copies[id].filename().string())));
    }
    // The item that used the first one stays, without its file.
    EXPECT_EQ(raw.rows("SELECT file_id FROM knowledge_items WHERE id = 'k'"),
              (std::vector<std::vector<std::optional<std::string>>>{{std::nullopt}}));
    db::testing::reset_db_path();
  }), testing::ExitedWithCode(0), "");
}

}  // namespace
