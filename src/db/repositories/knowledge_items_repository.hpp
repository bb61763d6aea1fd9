// The only code that reads or writes the table knowledge_items. One
// repository per command: building it opens a connection of its own, and
// every method runs one statement on that connection's worker thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/async.hpp"
#include "src/contracts/file_model.hpp"
#include "src/contracts/knowledge_item_filters.hpp"
#include "src/contracts/knowledge_item_model.hpp"
#include "src/db/connection.hpp"

namespace quillvane::db {

using contracts::FileModel;
using contracts::KnowledgeItemFilters;
using contracts::KnowledgeItemModel;

// A statement ready to run: its text and the values bound to it by position.
struct FindManyQuery {
  struct Value {
    enum class Kind { Text, Integer } kind;
    std::string text;
    std::int64_t integer = 0;
  };
  std::string sql;
  std::vector<Value> values;
};

// Builds the listing statement. `now` is the reference for the time windows.
FindManyQuery build_find_many_query(const std::string& user_id, std::optional<std::int64_t> limit,
                                    std::optional<std::int64_t> offset,
                                    const std::optional<KnowledgeItemFilters>& filters, std::int64_t now);

class KnowledgeItemsRepository {
 public:
  // Throws what get_connection throws, unchanged.
  static host::Async<KnowledgeItemsRepository> create();

  // Every method throws DbError whose what() is the method's own message.
  host::Async<std::optional<KnowledgeItemModel>> find_by_id(std::string id, std::string user_id);
  host::Async<std::optional<std::pair<KnowledgeItemModel, std::optional<FileModel>>>> find_by_id_with_file(
      std::string id, std::string user_id);
  host::Async<std::vector<KnowledgeItemModel>> find_by_embedding_status(std::string user_id, std::string status);
  host::Async<std::vector<KnowledgeItemModel>> find_many(std::string user_id, std::optional<std::int64_t> limit,
                                                         std::optional<std::int64_t> offset,
                                                         std::optional<KnowledgeItemFilters> filters);
  host::Async<std::int64_t> count(std::string user_id);
  host::Async<std::int64_t> insert(KnowledgeItemModel model);
  // Stamps model.updated_at with the current time first; the caller sees it.
  host::Async<std::int64_t> update(KnowledgeItemModel& model);
  host::Async<std::int64_t> delete_(std::string id, std::string user_id);
  // How many items, of any user, refer to the stored file.
  host::Async<std::int64_t> count_by_file_id(std::string file_id);
  // The file of the user's design item with this id: nullopt when there is
  // no such design, an empty optional inside when it has no file.
  host::Async<std::optional<std::optional<std::string>>> find_design_file_id(std::string id, std::string user_id);

  // The repository's connection, for a transaction over several statements
  // or another table's repository on the same connection.
  ConnectionHandle& connection() { return conn_; }

 private:
  explicit KnowledgeItemsRepository(ConnectionHandle conn) : conn_(std::move(conn)) {}
  ConnectionHandle conn_;
};

}  // namespace quillvane::db
