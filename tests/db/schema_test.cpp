// The schema's own rules, on a migrated file and a connection of the program's kind.
#include "db_fixture.hpp"

namespace {

using namespace qvdbtest;

class SchemaTest : public DbTest {};

// The refused references below show that foreign keys are enforced on this connection.
TEST_F(SchemaTest, ConstraintsDefaultsAndReferentialActions) {
  RawDb raw(db_file());
  const std::string item =
      "INSERT INTO knowledge_items (id, user_id, title, content, content_hash, knowledge_item_type, created_at, "
      "updated_at";
  // An is_favourite of 2 is refused, while leaving the column out gives 0.
  EXPECT_THROW(raw.exec(item + ", is_favourite) VALUES ('f', 'u', 't', '{}', 'h', 'note', 1, 1, 2)"), std::runtime_error);
  raw.exec(item + ") VALUES ('k', 'u', 't', '{}', 'h', 'note', 1, 1)");
  // embedding_status defaults to pending and is_favourite to 0.
  EXPECT_EQ(raw.value("SELECT embedding_status || ',' || is_favourite FROM knowledge_items WHERE id = 'k'"), "pending,0");
  // References to rows that do not exist are refused.
  EXPECT_THROW(raw.exec(item + ", project_id) VALUES ('p', 'u', 't', '{}', 'h', 'note', 1, 1, 'missing')"),
               std::runtime_error);
  EXPECT_THROW(raw.exec(item + ", file_id) VALUES ('q', 'u', 't', '{}', 'h', 'note', 1, 1, 'missing')"),
               std::runtime_error);

  raw.exec("INSERT INTO conversations VALUES ('c', 'u', 't', 1, 1)");
  raw.exec("INSERT INTO messages VALUES ('m', 'c', 'user', 'hi', NULL, 1)");
  raw.exec("INSERT INTO conversation_knowledge_refs VALUES ('c', 'm', 'k', 0.5)");
  raw.exec("INSERT INTO job_queue VALUES ('j', 'u', 'embed', 'k', 'queued', 1, 1, NULL)");

  // Deleting the item removes its conversation references and sets the job's knowledge_item_id to
  // NULL, keeping the job itself.
  raw.exec("DELETE FROM knowledge_items WHERE id = 'k'");
  EXPECT_EQ(raw.value("SELECT count(*) FROM conversation_knowledge_refs"), "0");
  EXPECT_EQ(raw.rows("SELECT knowledge_item_id FROM job_queue WHERE id = 'j'")[0][0], std::nullopt);

  // Messages are deleted along with their conversation.
  raw.exec("DELETE FROM conversations WHERE id = 'c'");
  EXPECT_EQ(raw.value("SELECT count(*) FROM messages"), "0");
  // Of the file columns left out, sync_status defaults to pending, and cloud_url and mime_type
  // stay NULL.
  raw.exec("INSERT INTO files (id, original_name, file_path, file_type, file_size, hash, created_at, updated_at) "
           "VALUES ('fl', 'n', '/p', 'other', 1, 'h', 1, 1)");
  EXPECT_EQ(raw.value("SELECT sync_status FROM files WHERE id = 'fl'"), "pending");
  EXPECT_EQ(raw.rows("SELECT cloud_url, mime_type FROM files")[0], (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

}  // namespace
