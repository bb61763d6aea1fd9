# The schema migrations are compiled into the program: every folder under
# migrations/ becomes one entry of a generated header (raw string literals),
# and editing a script re-runs this step.
file(GLOB qv_migration_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/migrations/*)
list(SORT qv_migration_dirs)
set(qv_migration_entries "")
foreach(dir ${qv_migration_dirs})
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(id ${dir} NAME)
  set(up_script "")
  set(has_up false)
  if(EXISTS ${dir}/up.sql)
    file(READ ${dir}/up.sql up_script)
    set(has_up true)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/up.sql)
  endif()
  string(FIND "${up_script}" ")qv_sql\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${dir}/up.sql contains the raw-string delimiter )qv_sql\"")
  endif()
  string(APPEND qv_migration_entries "    {\"${id}\", ${has_up}, R\"qv_sql(${up_script})qv_sql\"},\n")
endforeach()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/migrations)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/db/migrations_data.hpp CONTENT [==[
// Generated from migrations/ by src/db/migrations.cmake. Do not edit.
#pragma once
#include "src/db/migrations.hpp"

namespace quillvane::db::generated {
inline const EmbeddedMigration kMigrations[] = {
@qv_migration_entries@};
}  // namespace quillvane::db::generated
]==] @ONLY)
target_include_directories(qv_db PRIVATE ${CMAKE_BINARY_DIR}/generated/db)
