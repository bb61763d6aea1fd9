/*
 * Runs each query on knowledge_items for one repository's connection. Every public method builds a
 * work lambda that prepares a Statement, binds values by position, steps it and maps the row into
 * models, then hands it to repository_call, which runs it on the connection and rethrows any
 * failure under the method's own message. Rows are read by column index: map_model takes columns 0
 * to 15 in kSelect order, and find_by_id_with_file adds the joined files columns 16 to 26 through
 * map_file. Listings go through read_all, which skips unreadable rows, while single reads raise
 * UnreadableRow. find_many binds whatever build_find_many_query produced, in order.
 */
#include "src/db/repositories/knowledge_items_repository.hpp"

#include <fmt/format.h>

#include <exception>

#include "host/log.hpp"
#include "src/contracts/knowledge_item_fields.hpp"
#include "src/db/repositories/repository_call.hpp"
#include "src/db/statement.hpp"
#include "src/db/utils.hpp"

namespace quillvane::db {

namespace {

constexpr const char* kTarget = "app_lib::db::repositories::knowledge_items_repository";

// The order here sets insert's placeholders ?1 to ?16 and must match kSelect and the indices in
// map_model; changing one list means changing all three.
constexpr const char* kColumns =
    "id, user_id, title, content, content_hash, knowledge_item_type, content_format, source, source_type, "
    "metadata, is_favourite, created_at, updated_at, embedding_status, file_id, project_id";
// The column list repeats kColumns word for word, because map_model reads by position.
constexpr const char* kSelect =
    "SELECT id, user_id, title, content, content_hash, knowledge_item_type, content_format, source, source_type, "
    "metadata, is_favourite, created_at, updated_at, embedding_status, file_id, project_id FROM knowledge_items";

// The item's tag list is searched element by element, so a tag matches only a
// whole tag (not the description, not as a pattern). NOCASE folds ASCII
// letters only, whatever the engine's build. A metadata text that is not JSON
// matches no tag rather than failing the listing.
constexpr const char* kTagCondition =
    "EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(metadata) THEN metadata END, '$.tags') "
    "WHERE type = 'text' AND value = ? COLLATE NOCASE)";

// The row's column names and values on one line, for trace records (texts
// quoted as the records' own debug forms quote them).
std::string describe_row(const Statement& s) {
  // Text columns are wrapped as Text(...) with debug_quote, and every other type uses the
  // statement's debug_value. Two columns therefore give "{a: X, b: Y}".
  std::string out = "{";
  for (int i = 0; i < s.column_count(); ++i) {
    out += fmt::format("{}{}: ", i ? ", " : "", s.column_name(i));
    // The storage type is checked on the raw statement first, so only values stored as text get
    // the Text wrapper.
    if (sqlite3_column_type(s.raw(), i) == SQLITE_TEXT)
      out += fmt::format("Text({})", contracts::fields::debug_quote(s.text(i)));
    else out += s.debug_value(i);
  }
  return out + "}";
}

// Columns 0 to 15 in model order.
KnowledgeItemModel map_model(const Statement& s) {
  // map_found_model and read_all catch a DbError from these reads when a stored value cannot be
  // read as its field. The optional_text columns may hold NULL.
  KnowledgeItemModel m;
  m.id = s.text(0);
  m.user_id = s.text(1);
  m.title = s.text(2);
  m.content = s.text(3);
  m.content_hash = s.text(4);
  m.knowledge_item_type = s.text(5);
  m.content_format = s.optional_text(6);
  m.source = s.optional_text(7);
  m.source_type = s.optional_text(8);
  m.metadata = s.optional_text(9);
  // Any nonzero stored value reads as true, so 2 gives true. insert and update bind the bool back.
  m.is_favourite = s.int64(10) != 0;
  m.created_at = s.int64(11);
  m.updated_at = s.int64(12);
  m.embedding_status = s.text(13);
  m.file_id = s.optional_text(14);
  m.project_id = s.optional_text(15);
  return m;
}

// Columns 16 to 26: the joined files row.
FileModel map_file(const Statement& s) {
  // Only called when column 16 (f.id) is not NULL. That means the LEFT JOIN found a files row for
  // the item.
  FileModel f;
  f.id = s.text(16);
  f.original_name = s.text(17);
  f.file_path = s.text(18);
  f.file_type = s.text(19);
  f.file_size = s.int64(20);
  f.mime_type = s.optional_text(21);
  f.hash = s.text(22);
  f.created_at = s.int64(23);
  f.updated_at = s.int64(24);
  f.sync_status = s.text(25);
  f.cloud_url = s.optional_text(26);
  return f;
}

// The row's id as stored, whatever its type, quoted for a log record.
std::string row_id(const Statement& s) {
  // Column 0 is read raw, so an id stored as an integer or blob still prints through its text
  // form. sqlite3_column_bytes is called after sqlite3_column_text so that it counts the bytes of
  // that text form. A NULL id prints as NULL, unquoted.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.raw(), 0));
  if (!p) return "NULL";
  return contracts::fields::debug_quote(std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s.raw(), 0))));
}

// A single read names the row it could not read; the caller answers that
// the item cannot be shown rather than that the query failed.
KnowledgeItemModel map_found_model(const Statement& s) {
  // Only DbError is turned into UnreadableRow. repository_call rethrows UnreadableRow as its own
  // kind, so the caller can tell a damaged row from a failed query.
  try {
    return map_model(s);
  } catch (const DbError& e) {
    throw UnreadableRow(fmt::format("knowledge_item {} cannot be read: {}", row_id(s), e.what()));
  }
}

// A list leaves out a row whose values cannot be read (written by something
// other than this program), with an error record naming it, so that one
// damaged row does not hide every other item of the user. A page may then
// hold fewer rows than its limit; the offsets of later pages stay those of
// the rows in the table.
std::vector<KnowledgeItemModel> read_all(Statement& s) {
  // Only mapping errors are caught. A failure of step itself ends the listing with DbError.
  std::vector<KnowledgeItemModel> rows;
  while (s.step()) {
    try {
      rows.push_back(map_model(s));
    } catch (const DbError& e) {
      host::log::error(kTarget, "Leaving out knowledge_item {} from the list: it cannot be read: {}", row_id(s),
                       e.what());
    }
  }
  return rows;
}

// Gives the Some(n) / None form used in the log records.
std::string debug_opt_i64(std::optional<std::int64_t> v) {
  return v ? fmt::format("Some({})", *v) : std::string("None");
}

}  // namespace

// Each condition's placeholder is pushed together with its value, so the nth "?" binds
// values[n-1], with user_id always first. Example: type "note", tags ["a","b"], limit 20, offset
// 40 gives "... WHERE user_id = ? AND knowledge_item_type = ? AND (EXISTS … OR EXISTS …) ORDER BY
// updated_at DESC LIMIT ? OFFSET ?" with values [user, "note", "a", "b", 20, 40].
FindManyQuery build_find_many_query(const std::string& user_id, std::optional<std::int64_t> limit,
                                    std::optional<std::int64_t> offset,
                                    const std::optional<KnowledgeItemFilters>& filters, std::int64_t now) {
  using Value = FindManyQuery::Value;
  // Value carries either a text or an integer, and kind selects which bind overload find_many
  // calls.
  auto text = [](std::string v) { return Value{Value::Kind::Text, std::move(v), 0}; };
  auto integer = [](std::int64_t v) { return Value{Value::Kind::Integer, {}, v}; };

  FindManyQuery q;
  std::vector<std::string> conditions{"user_id = ?"};
  q.values.push_back(text(user_id));
  std::string order = "ORDER BY updated_at DESC";

  if (filters) {
    const auto& f = *filters;
    if (f.knowledge_item_type) {
      conditions.emplace_back("knowledge_item_type = ?");
      q.values.push_back(text(*f.knowledge_item_type));
    }
    if (f.is_favourite) {
      conditions.emplace_back("is_favourite = ?");
      // A filter of false lists only items that are not favourites, not all items.
      q.values.push_back(integer(*f.is_favourite ? 1 : 0));
    }
    // An empty project_id counts as no project filter.
    if (f.project_id && !f.project_id->empty()) {
      conditions.emplace_back("project_id = ?");
      q.values.push_back(text(*f.project_id));
    }
    if (f.filter_type) {
      const auto& ft = *f.filter_type;
      std::optional<std::int64_t> window;
      // The window is subtracted from `now`, in whatever unit created_at is stored in. Example:
      // now = 1000000 with "week" binds 1000000 - 604800 = 395200.
      if (ft == "week") window = 604800;
      else if (ft == "month") window = 2592000;
      else if (ft == "quarter") window = 7776000;
      // A known window wins. "starred" adds a literal condition with no bound value. Any other
      // filter_type adds nothing.
      if (window) {
        conditions.emplace_back("created_at >= ?");
        q.values.push_back(integer(now - *window));
      } else if (ft == "starred") {
        conditions.emplace_back("is_favourite = 1");
      }
    }
    // Tags are ORed, so an item carrying any one of them matches. Each tag adds one EXISTS and one
    // value, and an empty list adds no condition.
    if (f.tags && !f.tags->empty()) {
      std::string group = "(";
      for (std::size_t i = 0; i < f.tags->size(); ++i) {
        if (i) group += " OR ";
        group += kTagCondition;
        q.values.push_back(text((*f.tags)[i]));
      }
      conditions.push_back(group + ")");
    }
    if (f.sort_order) {
      const auto& so = *f.sort_order;
      // An unknown sort_order keeps the default of updated_at DESC.
      if (so == "recent") order = "ORDER BY created_at DESC";
      else if (so == "oldest") order = "ORDER BY created_at ASC";
      else if (so == "alphabetical") order = "ORDER BY title ASC";
      else if (so == "alphabetical-desc") order = "ORDER BY title DESC";
    }
  }

  // With no filters this is "<kSelect> WHERE user_id = ? ORDER BY updated_at DESC".
  q.sql = fmt::format("{} WHERE {} {}", kSelect, fmt::join(conditions, " AND "), order);
  // LIMIT and OFFSET come after ORDER BY, and their values are pushed last, so the positions still
  // line up with the placeholders.
  if (limit) {
    q.sql += " LIMIT ?";
    q.values.push_back(integer(*limit));
    // An offset means nothing without a limit and is dropped.
    if (offset) {
      q.sql += " OFFSET ?";
      q.values.push_back(integer(*offset));
    }
  }
  return q;
}

host::Async<KnowledgeItemsRepository> KnowledgeItemsRepository::create() {
  // The constructor is private, so this is the only way to get a repository, each with a fresh
  // connection.
  co_return KnowledgeItemsRepository(co_await get_connection());
}

host::Async<std::optional<KnowledgeItemModel>> KnowledgeItemsRepository::find_by_id(std::string id,
                                                                                   std::string user_id) {
  host::log::debug(kTarget, "Attempting to find knowledge_item by id: {} for user: {}", id, user_id);
  // The strings are copied into the lambda so that it owns them while it runs on the connection's
  // thread.
  auto work = [id, user_id](sqlite3* db) {
    std::string sql = std::string(kSelect) + " WHERE id = ?1 AND user_id = ?2";
    host::log::debug(kTarget, "Executing query: {}", sql);
    Statement s(db, sql);
    s.bind(1, id);
    s.bind(2, user_id);
    std::optional<KnowledgeItemModel> found;
    // Only the first row is read.
    if (s.step()) {
      host::log::debug(kTarget, "Found knowledge_item: {}", describe_row(s));
      // A row that cannot be mapped raises UnreadableRow. describe_row has already logged its raw
      // values.
      found = map_found_model(s);
    } else {
      host::log::debug(kTarget, "No knowledge_item found with id: {} for user: {}", id, user_id);
    }
    return found;
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to execute find_by_id", std::move(work));
}

host::Async<std::optional<std::pair<KnowledgeItemModel, std::optional<FileModel>>>>
KnowledgeItemsRepository::find_by_id_with_file(std::string id, std::string user_id) {
  using Found = std::optional<std::pair<KnowledgeItemModel, std::optional<FileModel>>>;
  host::log::debug(kTarget, "Attempting to find knowledge item by id: {} for user: {}", id, user_id);
  // The return type is spelled out because the lambda returns both nullopt and a pair.
  auto work = [id, user_id](sqlite3* db) -> Found {
    std::string sql =
        "SELECT ki.id, ki.user_id, ki.title, ki.content, ki.content_hash, ki.knowledge_item_type, "
        "ki.content_format, ki.source, ki.source_type, ki.metadata, ki.is_favourite, ki.created_at, "
        "ki.updated_at, ki.embedding_status, ki.file_id, ki.project_id, f.id, f.original_name, f.file_path, "
        "f.file_type, f.file_size, f.mime_type, f.hash, f.created_at, f.updated_at, f.sync_status, f.cloud_url "
        "FROM knowledge_items ki LEFT JOIN files f ON ki.file_id = f.id WHERE ki.id = ?1 AND ki.user_id = ?2";
    host::log::debug(kTarget, "Executing query: {}", sql);
    Statement s(db, sql);
    s.bind(1, id);
    s.bind(2, user_id);
    if (!s.step()) {
      host::log::debug(kTarget, "No knowledge item found with id: {} for user: {}", id, user_id);
      return std::nullopt;
    }
    host::log::debug(kTarget, "Found knowledge_item: {}", describe_row(s));
    // A damaged item fails the whole call as UnreadableRow, while a damaged file id below only
    // drops the file.
    auto model = map_found_model(s);
    std::optional<std::string> file_id;
    try {
      // Column 16 is f.id, not ki.file_id. It is NULL when the item has no file_id or its file_id
      // points at no files row.
      file_id = s.optional_text(16);
    } catch (const DbError& e) {
      // A broken file part must not hide the item itself.
      host::log::error(kTarget, "Failed to get file_id from row: {}", e.what());
      return std::make_pair(std::move(model), std::optional<FileModel>());
    }
    if (!file_id) return std::make_pair(std::move(model), std::optional<FileModel>());
    // map_file is not guarded. A file column that cannot be read fails the call as DbError under
    // this method's message.
    return std::make_pair(std::move(model), std::optional<FileModel>(map_file(s)));
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to execute find by id with file", std::move(work));
}

host::Async<std::vector<KnowledgeItemModel>> KnowledgeItemsRepository::find_by_embedding_status(
    std::string user_id, std::string status) {
  host::log::debug(kTarget, "Attempting to find knowledge_items for user: {} by embedding status: {}", user_id,
                   status);
  auto work = [user_id, status](sqlite3* db) {
    std::string sql = std::string(kSelect) + " WHERE user_id = ?1 AND embedding_status = ?2";
    host::log::debug(kTarget, "Executing query: {}", sql);
    Statement s(db, sql);
    s.bind(1, user_id);
    s.bind(2, status);
    // A row that cannot be read is logged and skipped rather than failing the call.
    return read_all(s);
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to execute find_by_embedding_status", std::move(work));
}

host::Async<std::vector<KnowledgeItemModel>> KnowledgeItemsRepository::find_many(
    std::string user_id, std::optional<std::int64_t> limit, std::optional<std::int64_t> offset,
    std::optional<KnowledgeItemFilters> filters) {
  host::log::debug(kTarget, "Attempting to find many knowledge_items for user: {} with limit: {}, offset: {} and filters: {}",
                   user_id, debug_opt_i64(limit), debug_opt_i64(offset),
                   filters ? fmt::format("Some({})", contracts::debug_text(*filters)) : std::string("None"));
  // Copies all four parameters, filters included, into the work.
  auto work = [=](sqlite3* db) {
    // The time is taken when the work runs on the connection, not when find_many is called.
    auto q = build_find_many_query(user_id, limit, offset, filters, current_timestamp());
    host::log::debug(kTarget, "Executing query: {}", q.sql);
    Statement s(db, q.sql);
    // Anonymous "?" placeholders are numbered from 1, left to right, hence i + 1.
    for (std::size_t i = 0; i < q.values.size(); ++i) {
      const auto& v = q.values[i];
      if (v.kind == FindManyQuery::Value::Kind::Text) s.bind(static_cast<int>(i + 1), v.text);
      else s.bind(static_cast<int>(i + 1), v.integer);
    }
    auto rows = read_all(s);
    host::log::debug(kTarget, "Successfully retrieved {} knowledge_items", rows.size());
    return rows;
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to find many knowledge_items.", std::move(work));
}

host::Async<std::int64_t> KnowledgeItemsRepository::count(std::string user_id) {
  host::log::debug(kTarget, "Attempting to count total number of knowledge_items for user: {}", user_id);
  auto work = [user_id](sqlite3* db) {
    std::string sql = "SELECT COUNT(*) FROM knowledge_items WHERE user_id = ?1";
    host::log::debug(kTarget, "Executing query: {}", sql);
    Statement s(db, sql);
    s.bind(1, user_id);
    // COUNT(*) yields one row even for a user with no items, so reaching this throw means the
    // statement itself behaved unexpectedly.
    if (!s.step()) throw DbError("Query returned no rows");
    return s.int64(0);
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to execute count", std::move(work));
}

host::Async<std::int64_t> KnowledgeItemsRepository::insert(KnowledgeItemModel model) {
  // The model is copied into the work, and logged there with debug_text's second argument set to
  // true.
  auto work = [model](sqlite3* db) {
    host::log::debug(kTarget, "Attempting to insert knowledge_item: {}", contracts::debug_text(model, true));
    std::string sql = fmt::format(
        "INSERT INTO knowledge_items ({}) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
        "?15, ?16)",
        kColumns);
    Statement s(db, sql);
    s.bind(1, model.id);
    s.bind(2, model.user_id);
    s.bind(3, model.title);
    s.bind(4, model.content);
    s.bind(5, model.content_hash);
    s.bind(6, model.knowledge_item_type);
    s.bind(7, model.content_format);
    s.bind(8, model.source);
    s.bind(9, model.source_type);
    s.bind(10, model.metadata);
    s.bind(11, model.is_favourite);
    s.bind(12, model.created_at);
    s.bind(13, model.updated_at);
    s.bind(14, model.embedding_status);
    s.bind(15, model.file_id);
    s.bind(16, model.project_id);
    // The affected-row count is returned to the caller unchanged.
    auto n = s.execute();
    host::log::debug(kTarget, "knowledge_item insert successful, {} rows affected", n);
    return n;
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to execute insert", std::move(work));
}

host::Async<std::int64_t> KnowledgeItemsRepository::update(KnowledgeItemModel& model) {
  // The stamp is set before the model is copied into the work, so the caller's model carries the
  // new time even when the update fails.
  model.updated_at = current_timestamp();
  auto work = [model](sqlite3* db) {
    host::log::debug(kTarget, "Executing update for knowledge_item: {}", contracts::debug_text(model, true));
    // Matches on id alone, not user_id. user_id, knowledge_item_type and created_at are not in the
    // SET list and never change here.
    Statement s(db,
                "UPDATE knowledge_items SET title = ?1, content = ?2, content_hash = ?3, content_format = ?4, "
                "source = ?5, source_type = ?6, metadata = ?7, is_favourite = ?8, updated_at = ?9, "
                "embedding_status = ?10, file_id = ?11, project_id = ?12 WHERE id = ?13");
    s.bind(1, model.title);
    s.bind(2, model.content);
    s.bind(3, model.content_hash);
    s.bind(4, model.content_format);
    s.bind(5, model.source);
    s.bind(6, model.source_type);
    s.bind(7, model.metadata);
    s.bind(8, model.is_favourite);
    s.bind(9, model.updated_at);
    s.bind(10, model.embedding_status);
    s.bind(11, model.file_id);
    s.bind(12, model.project_id);
    s.bind(13, model.id);
    auto n = s.execute();
    host::log::debug(kTarget, "knowledge_item update successful, {} rows affected", n);
    return n;
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to execute update", std::move(work));
}

host::Async<std::int64_t> KnowledgeItemsRepository::delete_(std::string id, std::string user_id) {
  host::log::debug(kTarget, "Attempting to delete document with id: {} for user: {}", id, user_id);
  auto work = [id, user_id](sqlite3* db) {
    Statement s(db, "DELETE FROM knowledge_items WHERE id = ?1 AND user_id = ?2");
    s.bind(1, id);
    s.bind(2, user_id);
    // 0 when no item with this id belongs to this user.
    auto n = s.execute();
    host::log::debug(kTarget, "knowledge_item deletion successful, {} rows affected", n);
    return n;
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to execute delete", std::move(work));
}

host::Async<std::int64_t> KnowledgeItemsRepository::count_by_file_id(std::string file_id) {
  host::log::debug(kTarget, "Attempting to count knowledge_items referring to file: {}", file_id);
  auto work = [file_id](sqlite3* db) {
    // Counts across every user.
    Statement s(db, "SELECT COUNT(*) FROM knowledge_items WHERE file_id = ?1");
    s.bind(1, file_id);
    if (!s.step()) throw DbError("Query returned no rows");
    return s.int64(0);
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to execute count", std::move(work));
}

host::Async<std::optional<std::optional<std::string>>> KnowledgeItemsRepository::find_design_file_id(
    std::string id, std::string user_id) {
  host::log::debug(kTarget, "Attempting to find the file of design: {} for user: {}", id, user_id);
  auto work = [id, user_id](sqlite3* db) -> std::optional<std::optional<std::string>> {
    Statement s(db,
                "SELECT file_id FROM knowledge_items WHERE id = ?1 AND user_id = ?2 AND knowledge_item_type = 'design'");
    s.bind(1, id);
    s.bind(2, user_id);
    // The outer nullopt means no design item of this user with this id. Otherwise optional_text
    // yields an empty inner optional when file_id is NULL.
    if (!s.step()) return std::nullopt;
    return s.optional_text(0);
  };
  co_return co_await repository_call(conn_, kTarget, "Failed to execute find_by_id", std::move(work));
}

}  // namespace quillvane::db
