// The settings files: the strict reader, the built-in defaults, the writer's
// exact bytes, the load with its records, and the saves with their failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "support/shell_fixture.hpp"
#include "host/fs_util.hpp"
#include "host/json.hpp"
#include "support/default_settings.hpp"
#include "src/app_state/app_state.hpp"
#include "src/app_state/json_reader.hpp"
#include "src/app_state/preferences.hpp"

using namespace quillvane;
using qvtest::contains;
using qvtest::kDefaultPreferences;
using qvtest::kDefaultPrompts;

namespace {

// Joins three raw JSON fragments into one preferences object, in the order completions, embedding,
// client_configs, without checking them, so a case can break one part (a duplicate key, a wrong
// type) while the other two stay valid.
std::string prefs_text(const std::string& completions, const std::string& embedding, const std::string& configs) {
  return R"({"completions":)" + completions + R"(,"embedding":)" + embedding + R"(,"client_configs":)" + configs +
         "}";
}
// The smallest completions record the reader accepts: temperature and client_type are required,
// and every other field is left out so that it takes its default.
const std::string kC = R"({"temperature":0.5,"client_type":"OpenAI"})";
// An embedding record with only the fields the reader requires; dimension and the cache settings
// beyond these are left out.
const std::string kE = R"({"normalize":false,"cache_embeddings":true,"client_type":"Ollama"})";
// A list of one Ollama configuration with no api_key and no models, so that a key or model list in
// a result can only come from the case's own text.
const std::string kK = R"([{"client_type":"Ollama","base_url":"http://127.0.0.1:9","is_local":true,"enabled":true}])";

}  // namespace

// Each case is either accepted (an empty error), then optionally checked, or refused with a
// settings::ReadError whose message contains the expected text. Only a substring is matched, so
// messages that end with " at line L column C" still match a shorter expectation.
TEST(PreferencesReader, AcceptsAndRefusesPerRecordRules) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // empty: accepted
    // Runs only when the text was accepted; a refused case never reaches it.
    std::function<void(const AIPreferences&)> check = nullptr;
  };
  // Wraps extra fields into a completions record with client_type OpenAI. `extra` follows the
  // comma and is followed directly by the closing brace, so it must neither start nor end with a
  // comma.
  auto C = [](const std::string& extra) { return R"({"client_type":"OpenAI",)" + extra + "}"; };
  // Edge numbers: 18446744073709551615 (the largest u64) is accepted and one more is out of range;
  // -0 is refused as the float -0.0; 2048.0 and 1e3 are refused as floats even though they are
  // whole. A client type is read either as a string or as an object with one key whose value is
  // null. A configuration may be an object or an array of seven or eight elements. Two hundred '['
  // pass the recursion limit.
  std::vector<Case> cases = {
      {"minimal, optionals take their defaults", prefs_text(kC, kE, kK), "",
       [](const AIPreferences& p) {
         // 0.5 is exactly representable as a double, so an exact comparison is sound.
         EXPECT_EQ(p.completions.temperature, 0.5);
         // Optional fields absent from kC read as empty optionals rather than as errors.
         EXPECT_FALSE(p.completions.max_tokens);
         EXPECT_FALSE(p.completions.default_system_prompt_id);
         EXPECT_FALSE(p.embedding.dimension);
         ASSERT_EQ(p.client_configs.size(), 1u);
         // kK holds no key; at load time a key would come from the credential store instead.
         EXPECT_FALSE(p.client_configs[0].api_key);
         // A missing available_models reads as an empty list, just as a null one does in a later
         // case.
         EXPECT_TRUE(p.client_configs[0].available_models.empty());
       }},
      {"white space around the value", "\n  " + prefs_text(kC, kE, kK) + " \r\n\t", ""},
      {"empty object", "{}", "missing field `completions` at line 1 column 2"},
      {"missing field deep inside", prefs_text(R"({"temperature":1})", kE, kK), "missing field `client_type`"},
      {"duplicate key", prefs_text(R"({"temperature":1,"temperature":2,"client_type":"OpenAI"})", kE, kK),
       "duplicate field `temperature`"},
      {"duplicate unknown key", prefs_text(kC, kE, kK).substr(0, prefs_text(kC, kE, kK).size() - 1) + R"(,"x":1,"x":2})",
       "duplicate field `x`"},
      {"trailing text", prefs_text(kC, kE, kK) + " x", "trailing characters at line 1"},
      {"second value", prefs_text(kC, kE, kK) + "{}", "trailing characters"},
      {"u64 with a fraction", prefs_text(C(R"("temperature":1,"max_tokens":2048.0)"), kE, kK),
       "invalid type: floating point `2048.0`, expected u64"},
      {"u64 with an exponent", prefs_text(C(R"("temperature":1,"top_k":1e3)"), kE, kK), "expected u64"},
      {"u64 negative", prefs_text(C(R"("temperature":1,"max_tokens":-1)"), kE, kK),
       "invalid value: integer `-1`, expected u64"},
      {"u64 negative zero", prefs_text(C(R"("temperature":1,"max_tokens":-0)"), kE, kK),
       "invalid type: floating point `-0.0`, expected u64"},
      {"u64 too large", prefs_text(C(R"("temperature":1,"max_tokens":18446744073709551616)"), kE, kK),
       "number out of range"},
      {"u64 largest", prefs_text(C(R"("temperature":1,"max_tokens":18446744073709551615)"), kE, kK), "",
       [](const AIPreferences& p) { EXPECT_EQ(*p.completions.max_tokens, 18446744073709551615ull); }},
      {"integer temperature reads as float", prefs_text(C(R"("temperature":1)"), kE, kK), "",
       [](const AIPreferences& p) { EXPECT_EQ(p.completions.temperature, 1.0); }},
      {"required null", prefs_text(C(R"("temperature":null)"), kE, kK), "invalid type: null, expected f64"},
      {"optional null", prefs_text(C(R"("temperature":1,"top_p":null,"default_system_prompt_id":null)"), kE, kK), ""},
      {"text where a number belongs", prefs_text(C(R"("temperature":"hot")"), kE, kK),
       "invalid type: string, expected f64"},
      {"lower-case client type", prefs_text(R"({"temperature":1,"client_type":"openai"})", kE, kK),
       "unknown variant `openai`"},
      {"client type as object", prefs_text(R"({"temperature":1,"client_type":{"OpenRouter":null}})", kE, kK), "",
       [](const AIPreferences& p) { EXPECT_EQ(p.completions.client_type, ClientType::OpenRouter); }},
      {"client type object with a value", prefs_text(R"({"temperature":1,"client_type":{"OpenAI":1}})", kE, kK),
       "expected unit variant"},
      {"client type object with two keys",
       prefs_text(R"({"temperature":1,"client_type":{"OpenAI":null,"Ollama":null}})", kE, kK), "expected enum"},
      {"boolean as number", prefs_text(kC, R"({"normalize":1,"cache_embeddings":true,"client_type":"Ollama"})", kK),
       "invalid type: integer `1`, expected a boolean"},
      {"unknown keys ignored",
       prefs_text(kC, kE, R"([{"client_type":"Ollama","base_url":"u","is_local":true,"enabled":true,"extra":[1]}])"),
       ""},
      {"legacy key in the file is read",
       prefs_text(kC, kE, R"([{"client_type":"OpenAI","base_url":"u","api_key":"sk-legacy","is_local":false,"enabled":true}])"),
       "", [](const AIPreferences& p) { EXPECT_EQ(p.client_configs[0].api_key, "sk-legacy"); }},
      {"model info as a one-element array",
       prefs_text(kC, kE,
                  R"([{"client_type":"Ollama","base_url":"u","is_local":true,"enabled":true,"available_models":[["m1"],{"id":"m2"}]}])"),
       "",
       [](const AIPreferences& p) {
         // A model given as a one-element array ["m1"] and one given as an object {"id":"m2"} both
         // read into the same ModelInfo.
         EXPECT_EQ(p.client_configs[0].available_models, (std::vector<ModelInfo>{{"m1"}, {"m2"}}));
       }},
      {"available_models null is empty",
       prefs_text(kC, kE, R"([{"client_type":"Ollama","base_url":"u","is_local":true,"enabled":true,"available_models":null}])"),
       ""},
      {"config as array of seven", prefs_text(kC, kE, R"([["OpenAI","u",null,false,true,"m",null]])"), "",
       [](const AIPreferences& p) {
         // In the seven-element form the sixth element is completion_model. The eighth,
         // available_models, may be left off and then reads as empty, which is why 7 and 8 are
         // accepted while the error asks for 8.
         EXPECT_EQ(p.client_configs[0].completion_model, "m");
         EXPECT_TRUE(p.client_configs[0].available_models.empty());
       }},
      {"config as array of eight", prefs_text(kC, kE, R"([["OpenAI","u",null,false,true,"m",null,[["x"]]]])"), ""},
      {"config as array too short", prefs_text(kC, kE, R"([["OpenAI","u",null,false,true,"m"]])"),
       "invalid length 6, expected struct ClientConfig with 8 elements"},
      {"config as array too long", prefs_text(kC, kE, R"([["OpenAI","u",null,false,true,"m",null,[],1]])"),
       "invalid length 9"},
      {"whole record as array", R"([[1,null,null,null,null,null,null,"OpenAI"],[null,true,true,null,"OpenAI"],[]])",
       ""},
      {"completions array needs every field", R"([[1,"OpenAI"],[null,true,true,null,"OpenAI"],[]])",
       "invalid length 2"},
      {"configs not a list", prefs_text(kC, kE, "{}"), "invalid type: map, expected a sequence"},
      {"broken syntax", R"({"completions": )", "EOF while parsing a value at line 1 column 16"},
      {"raw control character in a text", prefs_text(kC, kE, "[{\"client_type\":\"Ollama\",\"base_url\":\"a\nb\"}]"),
       "control character"},
      {"nesting beyond the limit", std::string(200, '['), "recursion limit exceeded"},
  };
  // SCOPED_TRACE names the case. An accepted text that expected an error fails at the first EXPECT
  // below, and a refused text that expected acceptance fails in the catch.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // A refusal arrives as settings::ReadError. Any other exception is not caught here and fails
      // the test.
      auto p = parse_preferences(c.text);
      EXPECT_TRUE(c.error.empty()) << "accepted, expected: " << c.error;
      if (c.check) c.check(p);
    } catch (const settings::ReadError& e) {
      EXPECT_FALSE(c.error.empty()) << "refused: " << e.what();
      // contains() rather than equality, so the position suffix the reader appends need not be
      // spelled out in every case.
      EXPECT_TRUE(contains(e.what(), c.error)) << e.what();
    }
  }
}

TEST(PreferencesReader, ReportsTheLineAndColumnOfTheFault) {
  // Left open after max_tokens; the parse call below adds client_type and closes both objects.
  std::string text = "{\n  \"completions\": {\n    \"temperature\": 0.5,\n    \"max_tokens\": 1.5,\n";
  try {
    parse_preferences(text + "    \"client_type\": \"OpenAI\"\n  }\n}");
    // Reached only if the text was accepted.
    FAIL();
  } catch (const settings::ReadError& e) {
    EXPECT_STREQ(e.what(), "invalid type: floating point `1.5`, expected u64 at line 4 column 21");
  }
}

// Line and column as the reader reports them: lines end at "\n" only (a "\r"
// counts as a column), columns count bytes, and a fault at the end of the
// text is placed on its last character. Far down a long text as near its start.
TEST(SettingsReader, PositionsOfFaultsAndValues) {
  std::string long_list = "[\n";
  for (int i = 0; i < 5000; ++i) long_list += "  1,\n";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\n\n", "EOF while parsing a value at line 2 column 1"},
      {"[\n", "EOF while parsing a value at line 1 column 2"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"[1,\n 2\n,]", "trailing comma at line 3 column 2"},
      {"{\"a\":1}\r\n x", "trailing characters at line 2 column 2"},
      {"[1,\n2,\n3]\n\n\n ]", "trailing characters at line 6 column 2"},
      {"{\n  \"a\": tru\n}", "expected ident at line 2 column 11"},
      {R"({"a":"x\q"})", "invalid escape at line 1 column 9"},
      {R"(["\u12G4"])", "invalid escape at line 1 column 7"},
      {R"(["\ud800x"])", "unexpected end of hex escape at line 1 column 9"},
      {"{\"k\":1,\n\"k\":2}", "duplicate field `k` at line 2 column 3"},
      {"[\n\"\xC3\xA9\", 01]", "invalid number at line 2 column 8"},
      {"[-]", "invalid number at line 1 column 3"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[1e+]", "invalid number at line 1 column 5"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[\"abc", "EOF while parsing a string at line 1 column 5"},
      {"[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {"{\"a\":1\r\n,\r\n\"b\":\r\n}", "expected value at line 4 column 1"},
      {"\n\n" + std::string(129, '['), "recursion limit exceeded at line 3 column 129"},
      {long_list + "  x\n]", "expected value at line 5002 column 3"},
  };
  // Each text must be refused with exactly this message, position included. Note the edge cases:
  // an empty text reports column 0 because it has no character to place the fault on, and "   "
  // reports column 3, its last character.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      // Only the syntax is checked here; the tree it returns is thrown away.
      settings::parse_with_positions(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const settings::ReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }

  // Every value keeps the place of its last character, whatever precedes it
  // (escapes, multi-byte characters, "\r\n" line ends, nesting).
  auto positions = [](const settings::JsonNode& root) {
    std::string out;
    std::function<void(const settings::JsonNode&)> walk = [&](const settings::JsonNode& n) {
      out += "(" + std::to_string(n.line) + "," + std::to_string(n.column) + ")";
      for (const auto& i : n.items) walk(i);
      for (const auto& [k, v] : n.members) walk(v);
    };
    walk(root);
    return out;
  };
  EXPECT_EQ(positions(settings::parse_with_positions(
                "{\r\n  \"name\": \"caf\xC3\xA9 \\\"q\\\" \\u00e9\\ud83d\\ude00\",\r\n  \"list\": [1, -2.5e3, true,\n"
                "    false, null, [], {}],\n\t\"obj\": {\"a\": {\"b\": [\"x\"]}}, \"n\":0\n}\n")),
            "(6,1)(2,42)(4,24)(3,12)(3,20)(3,26)(4,9)(4,15)(4,19)(4,23)(5,27)(5,26)(5,25)(5,24)(5,34)");

  std::string far = "[\n";
  for (int i = 0; i < 5000; ++i) far += "  \"caf\xC3\xA9\",\r\n";
  // The reads below take nodes from this one tree, so a node keeps the position it was parsed at
  // even when it is read later.
  auto tree = settings::parse_with_positions(far + "  {\"a\":\n 1.5}\n]");
  struct Read {
    std::function<void()> read;
    std::string error;
  } reads[] = {
      {[&] { settings::read_u64(tree.items.back().members[0].second); },
       "invalid type: floating point `1.5`, expected u64 at line 5003 column 4"},
      {[&] { settings::read_text(tree.items.back()); }, "invalid type: map, expected a string at line 5003 column 5"},
      {[&] { settings::read_bool(tree.items[2500]); }, "invalid type: string, expected a boolean at line 2502 column 9"},
      {[&] { settings::read_bool(tree); }, "invalid type: sequence, expected a boolean at line 5004 column 1"},
  };
  for (const auto& r : reads) {
    try {
      r.read();
      ADD_FAILURE() << "accepted: " << r.error;
    } catch (const settings::ReadError& e) {
      EXPECT_EQ(std::string(e.what()), r.error);
    }
  }
}

// is_local holds a string where a boolean belongs, so the read fails at a field next to a valid
// api_key. The message must name the wrong type without quoting either value.
TEST(PreferencesReader, NeverQuotesTextValuesInItsErrors) {
  // A key in the wrong place must not leak through the parse error record.
  auto text = prefs_text(kC, kE, R"([{"client_type":"OpenAI","base_url":"u","api_key":"sk-SECRET","is_local":"sk-SECRET2","enabled":true}])");
  try {
    parse_preferences(text);
    FAIL();
  } catch (const settings::ReadError& e) {
    EXPECT_FALSE(contains(e.what(), "sk-SECRET")) << e.what();
  }
}

// A prompt may be an object (unknown keys such as "x" are ignored) or an array of four texts.
// Description is required and must not be null.
TEST(SystemPromptsReader, ReadsListsAndRefusesFaults) {
  EXPECT_TRUE(parse_system_prompts("[]").empty());
  // The array form gives the fields in the same order as the struct's members, which the aggregate
  // comparison below relies on.
  auto one = parse_system_prompts(R"([{"id":"a","name":"b","prompt":"c","description":"d","x":1},["e","f","g","h"]])");
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[1], (SystemPromptTemplate{"e", "f", "g", "h"}));
  // Each text must be refused. The message is matched as a substring, so the position suffix is
  // not part of the expectation.
  for (auto [text, error] : std::vector<std::pair<std::string, std::string>>{
           {R"([{"id":"a","name":"b","prompt":"c"}])", "missing field `description`"},
           {R"({"id":"a"})", "invalid type: map, expected a sequence"},
           {R"([{"id":"a","name":"b","prompt":"c","description":null}])", "invalid type: null"},
           {R"([{"id":"a","id":"a","name":"b","prompt":"c","description":"d"}])", "duplicate field `id`"},
       }) {
    try {
      parse_system_prompts(text);
      ADD_FAILURE() << text;
    } catch (const settings::ReadError& e) {
      EXPECT_TRUE(contains(e.what(), error)) << e.what();
    }
  }
}

// The writer's exact bytes for the built-in defaults must equal the fixtures. An empty prompt list
// is written as "[]" with no white space inside.
TEST(SettingsWriter, WritesTheDefaultFilesByteForByte) {
  EXPECT_EQ(serialize_preferences(default_preferences()), kDefaultPreferences);
  EXPECT_EQ(serialize_system_prompts(default_system_prompts()), kDefaultPrompts);
  EXPECT_EQ(serialize_system_prompts({}), "[]");
}

TEST(SettingsWriter, RoundTripsEveryFieldAndItsNumberForms) {
  AIPreferences p = default_preferences();
  p.completions.temperature = 1.0;
  p.completions.max_tokens = 18446744073709551615ull;
  p.completions.top_p = 0.1 + 0.2;
  p.completions.top_k = 0;
  p.completions.frequency_penalty = -1.5;
  p.completions.presence_penalty = 1e-7;
  p.completions.default_system_prompt_id.reset();
  p.embedding.dimension = 1536;
  p.embedding.cache_directory = "/tmp/caché \"x\"\n";
  p.client_configs[0].available_models = {{"a"}, {"b\\c"}};
  p.client_configs[1].embedding_model.reset();
  auto text = serialize_preferences(p);
  EXPECT_TRUE(contains(text, "\"temperature\": 1.0,")) << text;
  EXPECT_TRUE(contains(text, "\"top_p\": 0.30000000000000004,")) << text;
  EXPECT_TRUE(contains(text, "\"max_tokens\": 18446744073709551615,")) << text;
  // é is written as raw UTF-8, while the quote and the newline are escaped.
  EXPECT_TRUE(contains(text, "\"cache_directory\": \"/tmp/caché \\\"x\\\"\\n\",")) << text;
  // Two spaces of indent per level, and models are written as objects with an "id" key, not in the
  // array form the reader also accepts.
  EXPECT_TRUE(contains(text, "      \"available_models\": [\n        {\n          \"id\": \"a\"\n        },")) << text;
  EXPECT_EQ(parse_preferences(text), p);

  // Written keys are dropped: the file holds null, the key lives elsewhere.
  p.client_configs[2].api_key = "sk-should-not-be-written";
  // The key is never written to the file: a reload would find null there, and the key is looked up
  // in the credential store instead.
  text = serialize_preferences(p);
  EXPECT_FALSE(contains(text, "sk-should")) << text;

  // A value that is not finite cannot be JSON: it is written as null.
  p.completions.top_p = std::numeric_limits<double>::infinity();
  // An infinite top_p cannot be written as a JSON number, so null is written in its place.
  EXPECT_TRUE(contains(serialize_preferences(p), "\"top_p\": null,"));

  std::vector<SystemPromptTemplate> prompts = {{"i", "n\t", "p\x01", "d"}};
  EXPECT_EQ(parse_system_prompts(serialize_system_prompts(prompts)), prompts);
  EXPECT_TRUE(contains(serialize_system_prompts(prompts), R"("p\u0001")"));
}

// ShellTest supplies, as used below, data_dir(), a memory credential store in `store`,
// write()/file() for the data folder, and log_text() holding every record written so far.
class LoadState : public qvtest::ShellTest {};

// A first start with no data folder: defaults in memory, the log records below, and no folder or
// file created on disk.
TEST_F(LoadState, FirstStartUsesDefaultsWritesNothingAndLogsTheRecords) {
  auto state = load_app_state(data_dir());
  EXPECT_EQ(state->inner->preferences, default_preferences());
  EXPECT_EQ(state->inner->system_prompts, default_system_prompts());
  auto& uc = state->inner->unified_client;
  ASSERT_TRUE(uc.openai);
  EXPECT_EQ(uc.openai->base_url, "http://localhost:1234/v1");
  EXPECT_FALSE(uc.ollama);
  EXPECT_FALSE(uc.openrouter);
  // Loading alone never creates the data folder; only a save does.
  EXPECT_FALSE(std::filesystem::exists(data_dir()));
  auto log = log_text();
  EXPECT_TRUE(contains(log, "[app_lib::app_state][INFO] Creating default preferences\n")) << log;
  EXPECT_TRUE(contains(log, "[app_lib::app_state][INFO] Creating default system prompts\n")) << log;
  EXPECT_TRUE(contains(log, "[app_lib::app_state][INFO] Successfully initialized LLM client with 3 configurations\n"))
      << log;
  EXPECT_FALSE(contains(log, "ERROR")) << log;
}

// "{}" has no completions, and the prompt has no name, so each file falls back wholly to its
// defaults. The parse error is recorded before the record about the defaults.
TEST_F(LoadState, UnusableFilesFallBackWholeWithTheirRecords) {
  write("preferences.json", "{}");
  write("system_prompts.json", R"([{"id":"a"}] )");
  auto state = load_app_state(data_dir());
  EXPECT_EQ(state->inner->preferences, default_preferences());
  EXPECT_EQ(state->inner->system_prompts, default_system_prompts());
  auto log = log_text();
  EXPECT_TRUE(contains(log, "[app_lib::app_state][ERROR] Failed to parse preferences.json: missing field `completions` at line 1 column 2\n"))
      << log;
  EXPECT_LT(log.find("Failed to parse preferences.json"), log.find("Creating default preferences"));
  EXPECT_TRUE(contains(log, "[app_lib::app_state][ERROR] Failed to parse system_prompts.json: missing field `name`"))
      << log;
  EXPECT_TRUE(contains(log, "Creating default system prompts")) << log;
  // The faulty files are kept beside, so the next save cannot write over them.
  EXPECT_EQ(file("preferences.json"), "<missing>");
  EXPECT_EQ(file("system_prompts.json"), "<missing>");
}

// Bytes that are not UTF-8 never reach the parser, so no "Failed to parse" record is written; only
// the record that keeps the file explains why.
TEST_F(LoadState, TextThatIsNotUtf8IsTreatedAsMissing) {
  write("preferences.json", "{\"x\": \"\xff\"}");
  auto state = load_app_state(data_dir());
  auto log = log_text();
  EXPECT_FALSE(contains(log, "Failed to parse")) << log;
  EXPECT_TRUE(contains(log, "Creating default preferences")) << log;
  // No parse error, but the file is kept and the record says why.
  EXPECT_TRUE(contains(log, "[app_lib::app_state][ERROR] Kept the damaged file " + (data_dir() / "preferences.json").string() + " as "))
      << log;
  EXPECT_TRUE(contains(log, " (not valid UTF-8)\n")) << log;
}

namespace {

// The one name in `dir` that keeps a damaged `name`; empty when there is none
// or more than one.
std::filesystem::path kept_copy_of(const std::filesystem::path& dir, const std::string& name) {
  // Counts every entry whose name starts with `name` + ".damaged-". Returning empty for zero or
  // for several lets a caller require exactly one kept copy, and lets it check after a save that
  // no second copy appeared.
  std::filesystem::path found;
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with(name + ".damaged-")) {
      found = e.path();
      ++count;
    }
  return count == 1 ? found : std::filesystem::path();
}

}  // namespace

// Whatever makes a settings file unusable, the program starts on the defaults
// as ever, but the user's file is first kept beside under a name of its own
// with an ERROR record naming both, so the next save (which writes the
// defaults) cannot destroy it. It used to be overwritten, and with it every
// client configuration the user had made.
TEST_F(LoadState, DamagedSettingsFilesAreKeptBesideAndSurviveTheNextSave) {
  namespace fs = std::filesystem;
  // Good texts for the two files. Each kind derives its damaged bytes from these, and the outside
  // file wraps them (see below).
  const std::string good_prefs = prefs_text(kC, kE, kK);
  const std::string good_prompts = R"([{"id":"mine","name":"n","prompt":"p","description":"d"}])";
  const fs::path outside = tmp.path() / "outside.json";
  // One way a settings file can be unusable, with the records and reason the load must give for
  // it.
  struct Kind {
    std::string name;
    // The damaged bytes for a file whose good text is the argument; none
    // when `make` puts something other than a regular file there.
    std::function<std::string(const std::string&)> bytes;
    // False for damage caught before parsing (bad UTF-8, too large, not a regular file), where no
    // parse record is expected.
    bool parse_record;  // the reader's "Failed to parse" record is written
    std::string why;
    // When set, it builds a non-regular entry at the file's path, and `bytes` is unused.
    std::function<void(const fs::path&)> make = nullptr;
  };
  // Thirteen kinds. Each trial below runs one kind against one of the two files.
  const std::vector<Kind> kinds = {
      {"trailing comma", [](const std::string& t) { return t.substr(0, t.size() - 1) + "," + t.back(); }, true,
       "it could not be parsed"},
      {"byte order mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }, true, "it could not be parsed"},
      {"NUL inside", [](const std::string& t) { return t.substr(0, 5) + std::string(1, '\0') + t.substr(5); }, true,
       "it could not be parsed"},
      {"truncated", [](const std::string& t) { return t.substr(0, t.size() / 2); }, true, "it could not be parsed"},
      {"random bytes",
       [](const std::string&) {
         // Deterministic pseudo-random bytes, the same on every run, so a failure can be repeated.
         std::string r;
         unsigned x = 2463534242u;
         for (int i = 0; i < 512; ++i) {
           // One xorshift step over a 32-bit unsigned state; the low byte of each step is used.
           x ^= x << 13, x ^= x >> 17, x ^= x << 5;
           // The first byte is forced to 0xFF, a byte that never occurs in UTF-8. The text is
           // therefore invalid whatever the generator yields, and the expected reason is always
           // "not valid UTF-8".
           r.push_back(char(i == 0 ? 0xFF : x & 0xFF));
         }
         return r;
       },
       false, "not valid UTF-8"},
      {"invalid UTF-8 in a text", [](const std::string& t) { return t.substr(0, 10) + "\xC3\x28" + t.substr(10); },
       false, "not valid UTF-8"},
      {"wrong types",
       [](const std::string& t) {
         // ordered_json keeps the key order. The dump is compact, syntactically sound JSON that
         // fails only the type check: a number as a prompt id, or text as temperature.
         auto v = nlohmann::ordered_json::parse(t);
         // The prompts file is a JSON array; the preferences file is an object.
         if (v.is_array()) v[0]["id"] = 5;
         else v["completions"]["temperature"] = "hot";
         // Compact output, which the reader accepts since white space is optional.
         return v.dump();
       },
       true, "it could not be parsed"},
      {"empty", [](const std::string&) { return std::string(); }, true, "it could not be parsed"},
      {"larger than a settings file may be",
       [](const std::string& t) { return t + std::string(16 * 1024 * 1024 + 1 - t.size(), ' '); }, false,
       "the file is larger than 16777216 bytes"},
      {"FIFO", nullptr, false, "not a regular file",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", nullptr, false, "not a regular file",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      // Read through, as a settings file kept elsewhere is; the link is kept
      // aside as the link, and the file it leads to stays as it was.
      {"link out of the folder to a file that does not parse", nullptr, true, "it could not be parsed",
       [&](const fs::path& p) { fs::create_symlink(outside, p); }},
      {"folder", nullptr, false, "not a regular file", [](const fs::path& p) { fs::create_directories(p); }},
  };
  // `good` refers to good_prefs or good_prompts, which live for the whole test.
  struct File {
    const char* name;
    const std::string& good;
    const char* defaults_record;
    const char* default_text;
  };
  // Pairs each file with the INFO record of its defaults and the exact text a save must write for
  // it.
  const File files[] = {
      {"preferences.json", good_prefs, "Creating default preferences", kDefaultPreferences},
      {"system_prompts.json", good_prompts, "Creating default system prompts", kDefaultPrompts},
  };
  // Every kind against both files gives 26 trials. Each trial starts from an empty folder, so a
  // copy kept by the previous trial cannot make kept_copy_of count two.
  for (const auto& f : files) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(f.name) + ": " + k.name);
      fs::remove_all(data_dir());
      fs::create_directories(data_dir());
      // {"outside": ...} has only an unknown key: for preferences it lacks completions, and for
      // prompts it is a map where a list belongs. Read through the link, either one refuses with a
      // parse record.
      const std::string outside_text = "{\"outside\": " + f.good + "}";
      // write_file_atomic returns an empty value on success, so ASSERT_FALSE requires the write to
      // succeed.
      ASSERT_FALSE(host::fs::write_file_atomic(outside, outside_text));
      const fs::path path = data_dir() / f.name;
      std::string damaged;
      if (k.make) {
        k.make(path);
      } else {
        damaged = k.bytes(f.good);
        write(f.name, damaged);
      }
      // Offset into the log, so that only this trial's records are searched below.
      const auto log_before = log_text().size();

      // Whatever the damage, the load must return both sets of defaults rather than fail.
      auto state = load_app_state(data_dir());
      EXPECT_EQ(state->inner->preferences, default_preferences());
      EXPECT_EQ(state->inner->system_prompts, default_system_prompts());

      // Exactly one kept copy must exist for this file; the trial stops here otherwise.
      const fs::path kept = kept_copy_of(data_dir(), f.name);
      ASSERT_FALSE(kept.empty());
      // symlink_status does not follow links, so even a link left at the original name would count
      // as present; the name must hold nothing at all.
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
      const auto log = log_text().substr(log_before);
      // The record names the original path, the kept path and the kind's reason in parentheses.
      EXPECT_TRUE(contains(log, "[app_lib::app_state][ERROR] Kept the damaged file " + path.string() + " as " +
                                    kept.string() + " (" + k.why + ")\n"))
          << log;
      // The records as they always were.
      EXPECT_EQ(contains(log, std::string("[app_lib::app_state][ERROR] Failed to parse ") + f.name + ": "),
                k.parse_record)
          << log;
      EXPECT_TRUE(contains(log, std::string("[app_lib::app_state][INFO] ") + f.defaults_record + "\n")) << log;
      // When there is a parse record, it comes before the record that keeps the file.
      if (k.parse_record) {
        EXPECT_LT(log.find("Failed to parse"), log.find("Kept the damaged file")) << log;
      }
      // The file is kept aside before the defaults are announced.
      EXPECT_LT(log.find("Kept the damaged file"), log.find(f.defaults_record)) << log;

      // The next save writes the defaults in a file of their own; what the
      // user had is still there, byte for byte.
      ASSERT_EQ(save_app_state(*state, data_dir()), std::nullopt);
      // The save writes the defaults under the original name.
      EXPECT_EQ(file(f.name), f.default_text);
      // Byte damage is compared exactly. A FIFO is checked only by its type, through
      // symlink_status, which neither opens nor reads it. A link must be kept as the link itself,
      // not as the file it leads to. The folder case is covered by the kept_copy_of check that
      // follows.
      if (!k.make) {
        EXPECT_TRUE(host::fs::read_file(kept) == damaged);
      } else if (k.name == "FIFO") {
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kept)));
      } else if (k.name.starts_with("link")) {
        EXPECT_TRUE(fs::is_symlink(kept));
      }
      // The save created no second kept copy.
      EXPECT_EQ(kept_copy_of(data_dir(), f.name), kept);
      // Neither the load nor the save touched the file the link led to.
      EXPECT_EQ(*host::fs::read_file(outside), outside_text);
    }
  }
}

// An empty list read from the file stays empty rather than being replaced by the defaults, and it
// is written back as "[]".
TEST_F(LoadState, EmptyPromptListStaysEmpty) {
  write("system_prompts.json", "[]");
  auto state = load_app_state(data_dir());
  EXPECT_TRUE(state->inner->system_prompts.empty());
  // An empty result means the save succeeded.
  ASSERT_FALSE(save_app_state(*state, data_dir()));
  EXPECT_EQ(file("system_prompts.json"), "[]");
}

// The OpenAI configuration has no key and the Ollama one is disabled, so no configuration is
// usable. The client falls back to a local Ollama at localhost:11434, and the saved list is left
// as it was.
TEST_F(LoadState, NoUsableConfigurationFallsBackToTheLocalOllamaClient) {
  write("preferences.json",
        prefs_text(kC, kE,
                   R"([{"client_type":"OpenAI","base_url":"https://a.example","is_local":false,"enabled":true},
                       {"client_type":"Ollama","base_url":"http://x","is_local":true,"enabled":false}])"));
  auto state = load_app_state(data_dir());
  auto log = log_text();
  EXPECT_TRUE(contains(log, "[app_lib::app_state][WARN] Failed to initialize LLM client with saved configs: No enabled "
                            "LLM client configurations with valid API keys\n"))
      << log;
  EXPECT_TRUE(contains(log, "[app_lib::app_state][INFO] Creating fallback local client\n")) << log;
  auto& uc = state->inner->unified_client;
  ASSERT_TRUE(uc.ollama);
  EXPECT_EQ(uc.ollama->base_url, "http://localhost:11434");
  EXPECT_FALSE(uc.openai);
  // The saved configurations stay; the fallback is never added.
  EXPECT_EQ(state->inner->preferences.client_configs.size(), 2u);
}

// Accounts are "<type>:<n>:model=<completion_model>", or "no-model" when there is none, where n
// counts configurations of the same type. configs[0] is OpenAI:1, configs[1] is
// OpenRouter:1:no-model, and configs[2], the second OpenAI configuration, is OpenAI:2. That
// configuration's key in the file is kept over the store's sk-stale.
TEST_F(LoadState, KeysComeFromTheCredentialStoreByProviderAndModel) {
  write("preferences.json",
        prefs_text(kC, kE,
                   R"([{"client_type":"OpenAI","base_url":"u","is_local":false,"enabled":true,"completion_model":"gpt"},
                       {"client_type":"OpenRouter","base_url":"u","is_local":false,"enabled":true},
                       {"client_type":"OpenAI","base_url":"v","is_local":false,"enabled":true,"completion_model":"gpt","api_key":"sk-file"}])"));
  store->set(kApiKeyService, "OpenAI:1:model=gpt", "sk-one");
  store->set(kApiKeyService, "OpenRouter:1:no-model", "sk-two");
  store->set(kApiKeyService, "OpenAI:2:model=gpt", "sk-stale");
  auto state = load_app_state(data_dir());
  auto& configs = state->inner->preferences.client_configs;
  EXPECT_EQ(configs[0].api_key, "sk-one");
  EXPECT_EQ(configs[1].api_key, "sk-two");
  EXPECT_EQ(configs[2].api_key, "sk-file");  // a key in the file wins
  EXPECT_EQ(api_key_account(configs, 2), "OpenAI:2:model=gpt");
  // No key text may appear in any log record.
  EXPECT_FALSE(contains(log_text(), "sk-"));
}

// An empty path stands for a data folder that is unknown; the load still returns defaults instead
// of failing.
TEST_F(LoadState, LocalDataDirectoryUnknownUsesDefaults) {
  auto state = load_app_state({});
  EXPECT_EQ(state->inner->preferences, default_preferences());
  EXPECT_TRUE(contains(log_text(), "Creating default preferences"));
}

class SaveState : public qvtest::ShellTest {};

// Both files are written with mode 0600, and what is written reads back equal to what was saved.
TEST_F(SaveState, WritesBothDefaultFilesPrivatelyAndReadsThemBack) {
  auto state = load_app_state(data_dir());
  ASSERT_EQ(save_app_state(*state, data_dir()), std::nullopt);
  EXPECT_EQ(file("preferences.json"), kDefaultPreferences);
  EXPECT_EQ(file("system_prompts.json"), kDefaultPrompts);
  for (const char* name : {"preferences.json", "system_prompts.json"}) {
    struct stat st {};
    ASSERT_EQ(::stat((data_dir() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  EXPECT_TRUE(contains(log_text(), "[app_lib::app_state][DEBUG] App state saved successfully\n"));
  auto again = load_app_state(data_dir());
  EXPECT_EQ(again->inner->preferences, state->inner->preferences);
  EXPECT_EQ(again->inner->system_prompts, state->inner->system_prompts);
}

// The OpenRouter configuration gains a key, which goes to the store and not to the file. The stale
// item under the Ollama account is removed because its configuration holds no key.
TEST_F(SaveState, KeysGoToTheStoreAndItemsWithoutAKeyAreRemoved) {
  auto state = load_app_state(data_dir());
  auto& configs = state->inner->preferences.client_configs;
  configs[2].api_key = "sk-or-secret";
  store->set(kApiKeyService, "Ollama:1:model=llama2", "sk-old");
  ASSERT_FALSE(save_app_state(*state, data_dir()));
  EXPECT_FALSE(contains(file("preferences.json"), "sk-"));
  EXPECT_EQ(store->get(kApiKeyService, "OpenRouter:1:no-model").value, "sk-or-secret");
  // Removed outright, so the lookup reports Absent rather than an empty value.
  EXPECT_EQ(store->get(kApiKeyService, "Ollama:1:model=llama2").status, host::SecretLookup::Status::Absent);
  auto again = load_app_state(data_dir());
  EXPECT_EQ(again->inner->preferences.client_configs[2].api_key, "sk-or-secret");
}

namespace {
// A store that can be made to fail: reads answer Error, writes refuse.
class FlakyStore : public host::CredentialStore {
 public:
  // Passes every call to `inner` unless `locked` is set, which makes reads answer Error and writes
  // refuse. It also counts calls to remove.
  explicit FlakyStore(std::shared_ptr<host::CredentialStore> inner) : inner_(std::move(inner)) {}
  host::SecretLookup get(const std::string& s, const std::string& a) override {
    if (locked) return {host::SecretLookup::Status::Error, {}, "keyring is locked"};
    return inner_->get(s, a);
  }
  std::optional<std::string> set(const std::string& s, const std::string& a, const std::string& v) override {
    if (locked) return std::string("keyring is locked");
    return inner_->set(s, a, v);
  }
  std::optional<std::string> remove(const std::string& s, const std::string& a) override {
    ++removes;
    if (locked) return std::string("keyring is locked");
    return inner_->remove(s, a);
  }
  bool locked = false;
  int removes = 0;

 private:
  std::shared_ptr<host::CredentialStore> inner_;
};
}  // namespace

// While locked at load, the key lookup fails: the configuration starts without a key and a WARN is
// logged. Once unlocked, a save must not take that empty key as a deletion, so the item holding
// sk-keep survives.
TEST_F(SaveState, AKeyThatCouldNotBeReadIsNeverDeletedBySave) {
  store->set(kApiKeyService, "OpenAI:1:model=deepseek-r1-distill-qwen-7b", "sk-keep");
  auto flaky = std::make_shared<FlakyStore>(store);
  host::set_credential_store(flaky);
  flaky->locked = true;
  auto state = load_app_state(data_dir());
  // An Error lookup leaves the key empty rather than failing the whole load.
  EXPECT_FALSE(state->inner->preferences.client_configs[1].api_key);
  EXPECT_TRUE(contains(log_text(), "[WARN] Failed to read API key from credential store: keyring is locked"));
  flaky->locked = false;
  ASSERT_FALSE(save_app_state(*state, data_dir()));
  EXPECT_EQ(store->get(kApiKeyService, "OpenAI:1:model=deepseek-r1-distill-qwen-7b").value, "sk-keep");
}

// Each step's failure gives its own message prefix, in the order the save meets them. Each cause
// is undone before the next, so that only one fault is present at a time.
TEST_F(SaveState, EachFailureHasItsMessage) {
  auto state = load_app_state(data_dir());

  // An empty path means no data folder is known.
  EXPECT_EQ(save_app_state(*state, {}).value_or(""), "Failed to get app data directory: no data directory is known");

  // "blocker" is a regular file, so a folder cannot be created beneath it.
  write("blocker", "x");
  EXPECT_TRUE(contains(save_app_state(*state, data_dir() / "blocker" / "sub").value_or(""),
                       "Failed to create app data directory: "));

  // A folder at the file's name makes the write itself fail.
  std::filesystem::create_directories(data_dir() / "preferences.json");
  EXPECT_TRUE(contains(save_app_state(*state, data_dir()).value_or(""), "Failed to write preferences: "));
  std::filesystem::remove(data_dir() / "preferences.json");

  std::filesystem::create_directories(data_dir() / "system_prompts.json");
  EXPECT_TRUE(contains(save_app_state(*state, data_dir()).value_or(""), "Failed to write system prompts: "));
  // What was written before the failure stays written.
  EXPECT_EQ(file("preferences.json"), kDefaultPreferences);
  std::filesystem::remove(data_dir() / "system_prompts.json");

  // Bytes 0xFF 0xFE cannot be UTF-8, so the path cannot be serialized.
  state->inner->preferences.embedding.cache_directory = std::string("/tmp/\xff\xfe");
  EXPECT_EQ(save_app_state(*state, data_dir()).value_or(""),
            "Failed to serialize preferences: path contains invalid UTF-8 characters");
  state->inner->preferences.embedding.cache_directory.reset();

  // A lone 0xC3 lead byte with nothing after it leaves the prompt text as invalid UTF-8.
  state->inner->system_prompts[0].prompt = "bad \xc3";
  EXPECT_TRUE(contains(save_app_state(*state, data_dir()).value_or(""), "Failed to serialize system prompts: "));
  state->inner->system_prompts = default_system_prompts();

  auto flaky = std::make_shared<FlakyStore>(store);
  host::set_credential_store(flaky);
  flaky->locked = true;
  // A changed key forces the save to call the locked store. The error it reports must name the
  // store's reason without the key itself.
  state->inner->preferences.client_configs[0].api_key = "sk-unsaved";
  auto error = save_app_state(*state, data_dir()).value_or("");
  EXPECT_EQ(error, "Failed to save API keys to the keyring: keyring is locked");
  EXPECT_FALSE(contains(error, "sk-unsaved"));
}

namespace {
// Stands in for a kill: the n-th change of the credential store (counting
// from 1) throws, before or after it is made, and nothing after it runs.
struct Killed {};
// Reads pass through. Each set or remove counts as a change, and the at-th change throws Killed:
// before the inner store is changed when after is false, or once the inner store holds the change
// when it is true. The throw unwinds out of the save, so no later step runs.
class KillingStore : public host::CredentialStore {
 public:
  KillingStore(std::shared_ptr<host::CredentialStore> inner, int at, bool after)
      : inner_(std::move(inner)), at_(at), after_(after) {}
  host::SecretLookup get(const std::string& s, const std::string& a) override { return inner_->get(s, a); }
  std::optional<std::string> set(const std::string& s, const std::string& a, const std::string& v) override {
    return change([&] { return inner_->set(s, a, v); });
  }
  std::optional<std::string> remove(const std::string& s, const std::string& a) override {
    return change([&] { return inner_->remove(s, a); });
  }

 private:
  template <class F>
  std::optional<std::string> change(F make) {
    // Pre-incremented, so the first change is number 1.
    if (++count_ == at_ && !after_) throw Killed{};
    auto result = make();
    // Reached at the at-th change only when after_ is true, since otherwise the throw above
    // already happened.
    if (count_ == at_) throw Killed{};
    return result;
  }
  std::shared_ptr<host::CredentialStore> inner_;
  int at_, count_ = 0;
  bool after_;
};
}  // namespace

// Whatever moment a kill hits a save in (between any two changes of the
// credential store, or between them and the file's rename), the next start
// finds every configuration as it was before the save or as the save made
// it, never a provider enabled without its key or disabled with one.
TEST_F(SaveState, AKillAtAnyMomentOfASaveLeavesTheOldOrTheNewState) {
  // A change to the configuration list, applied between the saved old state and the save under
  // test.
  struct Change {
    std::string name;
    std::function<void(std::vector<ClientConfig>&)> apply;
  };
  const std::vector<Change> changes = {
      {"store on a disabled configuration",
       [](auto& cs) {
         cs[2].api_key = "sk-new";
         cs[2].enabled = true;
         cs[2].base_url = "https://or.example/api";
       }},
      {"delete an enabled key",
       [](auto& cs) {
         cs[1].api_key.reset();
         cs[1].enabled = false;
       }},
      {"replace a key", [](auto& cs) { cs[1].api_key = "sk-replaced"; }},
      {"append a configuration",
       [](auto& cs) {
         ClientConfig c;
         c.client_type = ClientType::OpenAI;
         c.base_url = "https://api.example/v1";
         c.api_key = "sk-appended";
         c.enabled = true;
         cs.push_back(c);
       }},
  };
  // Numbers each run so it gets its own data folder, and no file or intent from an earlier run
  // carries over.
  int trials = 0;
  for (const auto& change : changes) {
    for (bool after : {false, true}) {
      // `at` grows until a save is no longer killed, which means it has passed the number of
      // changes the save makes. The bound of 20 ends a save that never finishes.
      for (int at = 1;; ++at) {
        SCOPED_TRACE(change.name + (after ? ", killed after change " : ", killed before change ") +
                     std::to_string(at));
        const auto dir = data_dir() / std::to_string(++trials);
        // A fresh store for each run, installed before the load so that both the load and the
        // baseline save use it.
        auto keys = host::make_memory_store();
        host::set_credential_store(keys);
        auto state = load_app_state(dir);
        // A saved key on configuration 1 gives the delete and replace changes something to act on.
        state->inner->preferences.client_configs[1].api_key = "sk-old";
        ASSERT_EQ(save_app_state(*state, dir), std::nullopt);
        // The old state is read back through a load, so it has the form a later load is compared
        // against.
        const AIPreferences old_prefs = load_app_state(dir)->inner->preferences;
        AIPreferences new_prefs = old_prefs;
        change.apply(new_prefs.client_configs);

        state->inner->preferences = new_prefs;
        // The wrapper changes the same `keys` store, so whatever it did before the kill stays
        // there for the restart below.
        host::set_credential_store(std::make_shared<KillingStore>(keys, at, after));
        bool killed = false;
        try {
          // The returned error is ignored; only the kill and the restart's result matter.
          save_app_state(*state, dir);
        } catch (const Killed&) {
          killed = true;
        }
        // The restart sees the plain store with every change made before the kill, just as a new
        // process would.
        host::set_credential_store(keys);
        const AIPreferences restarted = load_app_state(dir)->inner->preferences;
        EXPECT_TRUE(restarted == old_prefs || restarted == new_prefs);
        // Once settled, a second start sees the same.
        EXPECT_EQ(load_app_state(dir)->inner->preferences, restarted);
        // A save that ran to the end must have produced exactly the new state.
        if (!killed) {
          EXPECT_EQ(restarted, new_prefs);
          break;
        }
        ASSERT_LT(at, 20) << "the save never ended";
      }
    }
  }
}

// The load removes only its own temporary names: "." + a name ending in ".json" + ".tmp-" + 12
// lower-case hex digits, or ".qv-" + 16 lower-case hex digits + ".tmp". Upper-case digits, the
// wrong count of digits, a missing dot or another base name are kept.
TEST_F(LoadState, OnlyOurOwnUnfinishedSettingsFilesAreRemoved) {
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".preferences.json.tmp-0123456789ab", true},
      {".system_prompts.json.tmp-abcdef012345", true},
      {".auth.json.tmp-000000000000", true},
      {".qv-0123456789abcdef.tmp", true},
      {".qv-0123456789ABCDEF.tmp", false},
      {".qv-0123456789abcde.tmp", false},
      {"qv-0123456789abcdef.tmp", false},
      {"preferences.json", false},
      {"notes.json.tmp-0123456789ab", false},       // no leading dot
      {".preferences.json.tmp-0123456789", false},  // too few digits
      {".preferences.json.tmp-0123456789abc", false},
      {".preferences.json.tmp-0123456789AB", false},
      {".notes.txt.tmp-0123456789ab", false},
  };
  // A sound settings file, as a damaged one would be kept aside.
  for (const auto& c : cases) write(c.name, c.name == "preferences.json" ? kDefaultPreferences : "{}");
  // A folder with a matching name is left in place; only files are removed.
  std::filesystem::create_directories(data_dir() / ".dir.json.tmp-0123456789ab");
  // Only the load's side effect on the folder is checked; its state is discarded.
  load_app_state(data_dir());
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(data_dir() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::is_directory(data_dir() / ".dir.json.tmp-0123456789ab"));
}

// Closing with no data folder logs one ERROR under the "[app_lib]" target and does not create the
// folder. Once the folder exists, the close writes both files.
TEST_F(SaveState, SaveOnCloseLogsOneErrorAndNeverCreatesTheDirectory) {
  auto state = load_app_state(data_dir());
  save_state_on_close(*state, data_dir());
  EXPECT_FALSE(std::filesystem::exists(data_dir()));
  auto log = log_text();
  EXPECT_TRUE(contains(log, "[app_lib][ERROR] Failed to write preferences: No such file or directory\n")) << log;

  std::filesystem::create_directories(data_dir());
  save_state_on_close(*state, data_dir());
  EXPECT_EQ(file("preferences.json"), kDefaultPreferences);
  EXPECT_EQ(file("system_prompts.json"), kDefaultPrompts);
  // The close does not write the DEBUG success record.
  EXPECT_FALSE(contains(log_text(), "App state saved successfully"));
}

TEST(DebugQuoted, EscapesEverythingThatCouldEndOrForgeALine) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"gpt-4o", R"("gpt-4o")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"a\nb\r\tc", R"("a\nb\r\tc")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x1b[31m\x7f", R"("\u{1b}[31m\u{7f}")"},
      {"x\xc2\x85y\xe2\x80\xa8z\xe2\x80\xa9", R"("x\u{85}y\u{2028}z\u{2029}")"},
      {"caf\xc3\xa9 \xe2\x80\xa6", "\"caf\xc3\xa9 \xe2\x80\xa6\""},
  };
  // The result includes the surrounding quotes.
  for (const auto& c : cases) EXPECT_EQ(settings::debug_quoted(c.in), c.out);
}
