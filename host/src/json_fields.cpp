/*
 * Typed readers for single Json values and for named members of a JSON object, all throwing
 * JsonError on a mismatch. The read_* functions check one value; the fields helpers look up a
 * member, handle absence (and, for optional members, null), then run a reader through under_key.
 * under_key appends "for key `k`" to the reader's message unless the caller passes
 * KeyInError::Unnamed.
 */
#include "host/json_fields.hpp"

#include <fmt/format.h>

#include <limits>

namespace host {

std::string read_string(const Json& v) {
  if (!v.is_string()) throw JsonError(describe_invalid_type(v, "a string"));
  return v.get<std::string>();
}

long long read_i64(const Json& v) {
  // nlohmann reports unsigned values as integers too, so they are excluded here and range-checked
  // below.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<long long>();
  if (v.is_number_unsigned()) {
    auto u = v.get<unsigned long long>();
    // Example: 9223372036854775807 passes; 9223372036854775808 fails with "expected i64".
    if (u <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return static_cast<long long>(u);
    throw JsonError(fmt::format("invalid value: integer `{}`, expected i64", u));
  }
  // Floats land here, so 1.0 is refused as "floating point `1`" rather than truncated.
  throw JsonError(describe_invalid_type(v, "i64"));
}

unsigned long long read_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<unsigned long long>();
  if (v.is_number_integer()) {
    auto i = v.get<long long>();
    // Example: -1 fails with "invalid value: integer `-1`, expected u64".
    if (i >= 0) return static_cast<unsigned long long>(i);
    throw JsonError(fmt::format("invalid value: integer `{}`, expected u64", i));
  }
  throw JsonError(describe_invalid_type(v, "u64"));
}

std::uint32_t read_u32(const Json& v) {
  // Going through read_u64 means negative or non-integer input is worded as "expected u64"; only
  // the upper bound is worded as u32, e.g. 4294967296.
  auto u = read_u64(v);
  if (u > std::numeric_limits<std::uint32_t>::max())
    throw JsonError(fmt::format("invalid value: integer `{}`, expected u32", u));
  return static_cast<std::uint32_t>(u);
}

bool read_bool(const Json& v) {
  if (!v.is_boolean()) throw JsonError(describe_invalid_type(v, "a boolean"));
  return v.get<bool>();
}

}  // namespace host

namespace host::fields {

namespace {

// Runs one value reader on the member `key`, naming the key in its error
// when the record's texts do.
template <class F>
auto under_key(std::string_view key, KeyInError naming, F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const JsonError& e) {
    // Rethrows the original exception, so its text is unchanged.
    if (naming == KeyInError::Unnamed) throw;
    // Example: "invalid type: string, expected u64 for key `port`".
    throw JsonError(fmt::format("{} for key `{}`", e.what(), key));
  }
}

std::vector<std::string> string_list(const Json& v, std::string_view key, KeyInError naming) {
  return under_key(key, naming, [&] {
    // The first non-string element aborts the whole list, and its error gets the key suffix too.
    if (!v.is_array()) throw JsonError(describe_invalid_type(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& e : v) out.push_back(read_string(e));
    return out;
  });
}

}  // namespace

const Json* member(const Json& obj, std::string_view key) {
  auto it = obj.find(std::string(key));
  return it == obj.end() ? nullptr : &*it;
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::optional<std::string> optional_string(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  // Null counts as absent for the optional readers, while the required readers below pass null on,
  // so it fails with "invalid type: null".
  if (!v || v->is_null()) return std::nullopt;
  return under_key(key, naming, [&] { return read_string(*v); });
}

std::string required_string(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  // A missing field names its key in every case, whatever `naming` says.
  if (!v) throw JsonError(missing_field(key));
  return under_key(key, naming, [&] { return read_string(*v); });
}

std::optional<bool> optional_bool(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  return under_key(key, naming, [&] { return read_bool(*v); });
}

std::uint64_t required_u64(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v) throw JsonError(missing_field(key));
  return under_key(key, naming, [&] { return std::uint64_t(read_u64(*v)); });
}

std::vector<std::string> required_string_list(const Json& obj, std::string_view key, KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v) throw JsonError(missing_field(key));
  // string_list applies under_key itself.
  return string_list(*v, key, naming);
}

std::optional<std::vector<std::string>> optional_string_list(const Json& obj, std::string_view key,
                                                             KeyInError naming) {
  const Json* v = member(obj, key);
  if (!v || v->is_null()) return std::nullopt;
  return string_list(*v, key, naming);
}

}  // namespace host::fields
