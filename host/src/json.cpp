/*
 * Parses JSON text into a Json value through nlohmann's SAX interface, refusing a key repeated
 * within one object and nesting deeper than a given limit, and words type mismatches as readable
 * errors. StrictSax gets events in document order: each opened container is placed into its
 * parent, then pushed onto a stack together with a fresh key set; scalars go into the current top;
 * each close pops both. parse_strict runs the parse and throws JsonError with the first failure
 * StrictSax recorded. describe_invalid_type builds the "invalid type: X, expected Y" texts used by
 * the field readers.
 */
#include "host/json.hpp"

#include <fmt/format.h>

#include <set>
#include <vector>

namespace host {

namespace {

// Builds the value like nlohmann's own DOM parser, but keeps the keys of every
// open object so a repeated key is refused instead of silently overwriting.
class StrictSax : public nlohmann::json_sax<Json> {
 public:
  explicit StrictSax(std::size_t max_depth) : max_depth_(max_depth) {}
  // The finished value, which parse_strict moves out once parsing succeeds.
  Json root;
  // Holds only the first failure, since fail never overwrites it; empty when the library stopped
  // without calling back.
  std::string error;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    auto& keys = keys_.back();
    // Each open object has its own set, so only a repeat inside the same object fails:
    // {"a":1,"a":2} fails at the second "a", while {"a":{"a":1}} is accepted.
    if (!keys.insert(k).second) return fail(fmt::format("duplicate field `{}`", k));
    pending_key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& ex) override {
    (void)ex;
    // The library's message is dropped; only the byte offset is reported.
    return fail(fmt::format("invalid JSON at byte {}", pos));
  }

 private:
  std::size_t max_depth_;
  std::vector<Json*> stack_;
  std::vector<std::set<std::string>> keys_;
  std::string pending_key_;

  bool fail(std::string e) {
    if (error.empty()) error = std::move(e);
    return false;
  }
  // Returns where the value now lives so open can push it as the new container. Under an object it
  // goes into the slot named by pending_key_, which key() set just before.
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json* top = stack_.back();
    if (top->is_array()) {
      top->push_back(std::move(v));
      return &top->back();
    }
    auto& slot = (*top)[pending_key_];
    slot = std::move(v);
    return &slot;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& v) {
    // The stack holds only open containers, so with max_depth 2 the input [[1]] passes and [[[1]]]
    // fails at the third bracket.
    if (stack_.size() >= max_depth_) return fail(fmt::format("nested deeper than {} levels", max_depth_));
    stack_.push_back(place(std::move(v)));
    keys_.emplace_back();
    return true;
  }
  bool close() {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }
};

}  // namespace

Json parse_strict(std::string_view text, std::size_t max_depth) {
  StrictSax sax(max_depth);
  // The last argument asks for strict parsing, so anything left after the value is a parse error.
  bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
  // The generic text covers a failure the library reports without any callback having recorded
  // one.
  if (!ok) throw JsonError(sax.error.empty() ? "invalid JSON" : sax.error);
  return std::move(sax.root);
}

std::string describe_invalid_type(const Json& value, std::string_view expected) {
  std::string what;
  switch (value.type()) {
    case Json::value_t::null: what = "null"; break;
    case Json::value_t::boolean: what = fmt::format("boolean `{}`", value.get<bool>()); break;
    case Json::value_t::number_integer: what = fmt::format("integer `{}`", value.get<long long>()); break;
    case Json::value_t::number_unsigned: what = fmt::format("integer `{}`", value.get<unsigned long long>()); break;
    case Json::value_t::number_float: what = fmt::format("floating point `{}`", value.get<double>()); break;
    case Json::value_t::string: what = "string"; break;  // never quoted: it may be a secret
    case Json::value_t::array: what = "sequence"; break;
    case Json::value_t::object: what = "map"; break;
    default: what = "value"; break;
  }
  return fmt::format("invalid type: {}, expected {}", what, expected);
}

}  // namespace host
