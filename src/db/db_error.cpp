/*
 * Builds DbError's chain: the message alone, or the message followed by ": " and the cause chain
 * when one is given.
 */
#include "src/db/db_error.hpp"

namespace quillvane::db {

DbError::DbError(std::string message, std::string cause_chain)
    : std::runtime_error(message), chain_(cause_chain.empty() ? message : message + ": " + cause_chain) {}

}  // namespace quillvane::db
