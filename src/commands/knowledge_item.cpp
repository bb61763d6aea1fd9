// The knowledge-item commands: each reads its arguments, builds its own
// repository (and with it a connection of its own) and answers one JSON value
// or one fixed error text. Causes stay inside; only the outermost text leaves.
#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "host/log.hpp"
#include "src/commands/command.hpp"
#include "src/commands/stored_files.hpp"
#include "src/contracts/content_data.hpp"
#include "src/contracts/document_metadata.hpp"
#include "src/contracts/file_model.hpp"
#include "src/contracts/knowledge_item.hpp"
#include "src/contracts/knowledge_item_fields.hpp"
#include "src/contracts/knowledge_item_filters.hpp"
#include "src/contracts/knowledge_item_requests.hpp"
#include "src/db/repositories/knowledge_items_repository.hpp"
#include "src/db/transaction.hpp"
#include "src/db/utils.hpp"

namespace quillvane::commands {

namespace {

using namespace quillvane::contracts;
using db::KnowledgeItemsRepository;

constexpr const char* kNoRepository = "Failed to initialize knowledge item repository";

// Paging values travel as signed 64-bit integers to the engine; a larger
// value would wrap into a negative one, which the engine reads as "no limit".
std::int64_t read_page_value(const Json& v) {
  auto u = host::read_u64(v);
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  if (u > kMax)
    throw host::JsonError(
        fmt::format("invalid value: integer `{}`, expected a non-negative integer not above {}", u, kMax));
  return static_cast<std::int64_t>(u);
}

constexpr const char* kNotConverted = "Failed to convert KnowledgeItemModel to KnowledgeItem";

KnowledgeItem convert(KnowledgeItemModel&& model) {
  try {
    return to_knowledge_item(std::move(model));
  } catch (const ConversionError&) {
    throw CommandError(kNotConverted);
  }
}

// The find of a single item: a row that is there but cannot be read is
// answered as an item that cannot be converted, not as a failed query.
template <class T>
host::Async<T> find_step(host::Async<T> work) {
  try {
    co_return co_await std::move(work);
  } catch (const db::UnreadableRow&) {
    throw CommandError(kNotConverted);
  } catch (const std::exception&) {
    throw CommandError("Failed to find knowledge item by id.");
  }
}

// A list leaves out the rows that cannot be converted, each with an error
// record naming it, so that one damaged row (written by something other than
// this program) does not hide the rest of the library. The record goes to
// the repository's target, beside the records of rows it could not read.
std::string readable_items_json(std::vector<KnowledgeItemModel>&& models) {
  std::vector<KnowledgeItem> items;
  items.reserve(models.size());
  for (auto& model : models) {
    std::string id = model.id;
    try {
      items.push_back(to_knowledge_item(std::move(model)));
    } catch (const ConversionError& e) {
      // The reason may quote a stored value: quoted, it stays on its line.
      std::string reason = e.cause().empty() ? e.what() : std::string(e.what()) + ": " + e.cause();
      host::log::error("app_lib::db::repositories::knowledge_items_repository",
                       "Leaving out knowledge_item {} from the list: it cannot be read: {}",
                       contracts::fields::debug_quote(id), contracts::fields::debug_quote(reason));
    }
  }
  return to_json_text(items);
}

// ---------------------------------------------------------------------------
// Building a new row from a create request (before any connection is opened).

KnowledgeItemModel build_model(CreateKnowledgeItemRequest&& r) {
  const ContentData& c = r.content_data;
  std::optional<std::string> content_format;
  switch (r.knowledge_item_type) {
    case KnowledgeItemType::CodeSnippet: content_format = c.language; break;
    case KnowledgeItemType::Documentation:
    case KnowledgeItemType::Note: content_format = c.format; break;
    default: break;
  }
  std::optional<std::string> source = c.source_url;
  if (!source && c.url && r.knowledge_item_type == KnowledgeItemType::Link) source = c.url;

  ContentData content = std::move(r.content_data);
  std::string content_text;
  try {
    content_text = to_json_text(content);
  } catch (const host::JsonError&) {  // "Failed to serialize content data"
    throw CommandError("Failed to parse request into KnowledgeItemModel");
  }
  std::string hash = content_hash(content_text);
  std::string metadata_text;
  try {
    metadata_text = to_json_text(DocumentMetadata{std::move(r.description), std::move(r.tags), std::nullopt, false});
  } catch (const host::JsonError&) {  // "Failed to serialize metadata"
    throw CommandError("Failed to parse request into KnowledgeItemModel");
  }

  KnowledgeItemModel m;
  auto now = db::current_timestamp();
  m.id = db::new_uuid_v7();
  m.user_id = std::move(r.user_id);
  m.title = std::move(r.title);
  m.content = std::move(content_text);
  m.content_hash = std::move(hash);
  m.knowledge_item_type = std::string(to_text(r.knowledge_item_type));
  m.content_format = std::move(content_format);
  m.source = std::move(source);
  m.source_type = "user";
  m.metadata = std::move(metadata_text);
  m.is_favourite = false;
  m.created_at = now;
  m.updated_at = now;
  m.embedding_status = "pending";
  m.file_id = std::move(r.file_id);
  m.project_id = std::move(r.project_id);
  return m;
}

// ---------------------------------------------------------------------------
// Applying an update request to the row just read. Order matters: a later
// step may overwrite what an earlier one set (format over language for notes
// and documentation, sourceUrl over url).

void apply_update(KnowledgeItemModel& m, UpdateKnowledgeItemRequest&& r) {
  const char* kFailed = "Failed to apply updates to knowledge item.";
  if (r.title) m.title = std::move(*r.title);

  ContentData content;
  try {
    content = parse_content_data(m.content);
  } catch (const host::JsonError&) {  // "Failed to parse existing content"
    throw CommandError(kFailed);
  }
  DocumentMetadata metadata = DocumentMetadata::default_document();
  if (m.metadata) {
    try {
      metadata = parse_document_metadata(*m.metadata);
    } catch (const host::JsonError&) {  // "Failed to parse existing metadata"
      throw CommandError(kFailed);
    }
  }

  if (r.description) metadata.description = std::move(r.description);
  if (r.tags) metadata.tags = std::move(*r.tags);
  if (r.is_starred) metadata.is_starred = r.is_starred;

  // The columns that follow content keys, in this order: a format given
  // with a language wins for notes and documentation, a sourceUrl given with
  // a url wins for every kind.
  const ContentData& c = r.content_data;
  if (c.language) m.content_format = c.language;
  if (c.url && m.knowledge_item_type == "link") m.source = c.url;
  if (c.format && (m.knowledge_item_type == "note" || m.knowledge_item_type == "documentation"))
    m.content_format = c.format;
  if (c.source_url) m.source = c.source_url;
  apply_present(content, std::move(r.content_data));
  if (r.file_id) m.file_id = std::move(r.file_id);

  std::string content_text, metadata_text;
  try {
    content_text = to_json_text(content);    // "Failed to serialize updated content"
    metadata_text = to_json_text(metadata);  // "Failed to serialize updated metadata"
  } catch (const host::JsonError&) {
    throw CommandError(kFailed);
  }
  m.content_hash = content_hash(content_text);
  m.content = std::move(content_text);
  m.metadata = std::move(metadata_text);
  m.updated_at = db::current_timestamp();
}

// ---------------------------------------------------------------------------
// Single items.

host::Async<Json> create_knowledge_item(const host::CommandMessage& msg) {
  auto request = host::required_arg<CreateKnowledgeItemRequest>(msg, "request", read_create_knowledge_item_request);
  auto model = build_model(std::move(request));
  auto repo = co_await open_repository<KnowledgeItemsRepository>(kNoRepository);
  co_await step(repo.insert(std::move(model)), "Failed to insert knowledge item into database");
  co_return Json(nullptr);
}

host::Async<Json> get_knowledge_item(const host::CommandMessage& msg) {
  auto user_id = host::required_arg<std::string>(msg, "userId", host::read_string);
  auto id = host::required_arg<std::string>(msg, "id", host::read_string);
  auto repo = co_await open_repository<KnowledgeItemsRepository>(kNoRepository);
  auto found = co_await find_step(repo.find_by_id(id, user_id));
  if (!found) co_return Json(nullptr);
  co_return to_json(convert(std::move(*found)));
}

#pragma GCC diagnostic push
// Asio's awaitable frame: its operator new and delete match; GCC 12 warns
// only because it inlines the one (see add_file in files.cpp).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
host::Async<Json> get_knowledge_item_with_file(const host::CommandMessage& msg) {
  auto user_id = host::required_arg<std::string>(msg, "userId", host::read_string);
  auto id = host::required_arg<std::string>(msg, "id", host::read_string);
  auto repo = co_await open_repository<KnowledgeItemsRepository>(kNoRepository);
  auto found = co_await find_step(repo.find_by_id_with_file(id, user_id));
  if (!found) co_return Json(nullptr);
  Json answer = Json::object();
  answer["knowledgeItem"] = to_json(convert(std::move(found->first)));
  answer["file"] = found->second ? to_camel_json(*found->second) : Json(nullptr);
  co_return answer;
}
#pragma GCC diagnostic pop

// Update, delete and toggle read and write in one transaction: two quick
// toggles cannot both write the same value, and a file is let go of only
// together with the change that stops using it. Its stored copy is removed
// after the commit.

// Runs `body` in the repository connection's write transaction; a failure
// anywhere in it rolls the transaction back. The body's own texts are the
// answer; a failed BEGIN or COMMIT answers the texts given here.
template <class Body>
host::Async<void> in_write_transaction(KnowledgeItemsRepository& repo, const char* begin_failed,
                                       const char* commit_failed, Body body) {
  bool began = false;
  try {
    co_await db::in_write_transaction(repo.connection(), [&]() -> host::Async<void> {
      began = true;
      co_await body();
    });
  } catch (const db::DbError&) {
    throw CommandError(began ? commit_failed : begin_failed);
  }
}

#pragma GCC diagnostic push
// Asio's awaitable frame: its operator new and delete match; GCC 12 warns
// only because it inlines the one (see add_file in files.cpp).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
host::Async<Json> update_knowledge_item(const host::CommandMessage& msg) {
  auto request = host::required_arg<UpdateKnowledgeItemRequest>(msg, "request", read_update_knowledge_item_request);
  auto repo = co_await open_repository<KnowledgeItemsRepository>(kNoRepository);
  std::optional<KnowledgeItemModel> updated;
  std::optional<std::filesystem::path> released;
  co_await in_write_transaction(
      repo, "Failed to find knowledge item by id.", "Failed to update knowledge item.", [&]() -> host::Async<void> {
        auto found =
            co_await step(repo.find_by_id(request.id, request.user_id), "Failed to find knowledge item by id.");
        if (!found) throw CommandError("knowledge item not found");
        auto model = std::move(*found);
        const auto previous_file = model.file_id;
        apply_update(model, std::move(request));
        co_await step(repo.update(model), "Failed to update knowledge item.");
        if (previous_file && previous_file != model.file_id)
          released = co_await release_file_row(repo, *previous_file);
        updated = std::move(model);
      });
  if (released) remove_stored_copy(*released);
  co_return to_json(convert(std::move(*updated)));
}
#pragma GCC diagnostic pop

// Deleting a design also lets go of its stored file (when no other item uses it).
host::Async<Json> delete_knowledge_item(const host::CommandMessage& msg) {
  auto user_id = host::required_arg<std::string>(msg, "userId", host::read_string);
  auto id = host::required_arg<std::string>(msg, "id", host::read_string);
  auto repo = co_await open_repository<KnowledgeItemsRepository>(kNoRepository);
  const char* kFailed = "Failed to delete knowledge item.";
  std::optional<std::filesystem::path> released;
  co_await in_write_transaction(repo, kFailed, kFailed, [&]() -> host::Async<void> {
    auto design_file = co_await step(repo.find_design_file_id(id, user_id), kFailed);
    co_await step(repo.delete_(id, user_id), kFailed);
    if (design_file && *design_file) released = co_await release_file_row(repo, **design_file);
  });
  if (released) remove_stored_copy(*released);
  co_return Json(nullptr);
}

host::Async<Json> toggle_knowledge_item_as_favourite(const host::CommandMessage& msg) {
  auto user_id = host::required_arg<std::string>(msg, "userId", host::read_string);
  auto id = host::required_arg<std::string>(msg, "id", host::read_string);
  auto repo = co_await open_repository<KnowledgeItemsRepository>(kNoRepository);
  co_await in_write_transaction(
      repo, "Failed to find knowledge item by id.", "Failed to update knowledge item.", [&]() -> host::Async<void> {
        auto found = co_await step(repo.find_by_id(id, user_id), "Failed to find knowledge item by id.");
        if (!found) throw CommandError("knowledge item not found");
        auto model = std::move(*found);
        model.is_favourite = !model.is_favourite;
        co_await step(repo.update(model), "Failed to update knowledge item.");
      });
  co_return Json(nullptr);
}

// ---------------------------------------------------------------------------
// Lists and counts.

host::Async<std::string> get_knowledge_items(const host::CommandMessage& msg) {
  auto user_id = host::required_arg<std::string>(msg, "userId", host::read_string);
  auto limit = host::optional_arg<std::int64_t>(msg, "limit", read_page_value);
  auto offset = host::optional_arg<std::int64_t>(msg, "offset", read_page_value);
  auto filters = host::optional_arg<KnowledgeItemFilters>(msg, "filters", read_knowledge_item_filters);
  auto repo = co_await open_repository<KnowledgeItemsRepository>(kNoRepository);
  auto rows = co_await step(repo.find_many(user_id, limit, offset, std::move(filters)),
                            "Failed to find many KnowledgeItems.");
  co_return readable_items_json(std::move(rows));
}

host::Async<Json> get_knowledge_items_count(const host::CommandMessage& msg) {
  auto user_id = host::required_arg<std::string>(msg, "userId", host::read_string);
  auto repo = co_await open_repository<KnowledgeItemsRepository>(kNoRepository);
  auto n = co_await step(repo.count(user_id), "Failed to count knowledge items.");
  co_return Json(n);
}

host::Async<std::string> get_knowledge_items_by_embedding_status(const host::CommandMessage& msg) {
  auto user_id = host::required_arg<std::string>(msg, "userId", host::read_string);
  auto status = host::required_arg<std::string>(msg, "status", host::read_string);
  auto repo = co_await open_repository<KnowledgeItemsRepository>(kNoRepository);
  auto rows = co_await step(repo.find_by_embedding_status(user_id, status),
                            "Failed to find knowledge items by embedding status.");
  co_return readable_items_json(std::move(rows));
}

}  // namespace

std::vector<CommandSpec> knowledge_item_commands() {
  return {
      {"create_knowledge_item", create_knowledge_item},
      {"get_knowledge_item", get_knowledge_item},
      {"get_knowledge_item_with_file", get_knowledge_item_with_file},
      {"update_knowledge_item", update_knowledge_item},
      {"delete_knowledge_item", delete_knowledge_item},
      {"toggle_knowledge_item_as_favourite", toggle_knowledge_item_as_favourite},
      {"get_knowledge_items", {}, get_knowledge_items},
      {"get_knowledge_items_count", get_knowledge_items_count},
      {"get_knowledge_items_by_embedding_status", {}, get_knowledge_items_by_embedding_status},
  };
}

}  // namespace quillvane::commands
