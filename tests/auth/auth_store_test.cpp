/*
 * Tests the auth key-value store and its file: the host store's format, permissions and recovery
 * from unreadable content, then the auth layer's get, set and delete on top of it, with the
 * refresh token kept in the credential store instead of the file. Each TEST_F starts from
 * AuthTest's empty data folder and memory credential store, and some replace the data_dir or
 * credentials hook to force failures. The logout command is checked to clear the auth keys and to
 * answer null even when the store cannot be reached.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "auth_fixture.hpp"
#include "host/fs_util.hpp"
#include "host/kv_store.hpp"
#include "src/auth/auth_env.hpp"
#include "src/auth/auth_store.hpp"

namespace {

using namespace quillvane::auth;

// A credential store that refuses every change (a locked keyring).
class RefusingStore : public host::CredentialStore {
 public:
  // Reads answer an empty lookup; set and remove report the refusal.
  host::SecretLookup get(const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> set(const std::string&, const std::string&, const std::string&) override {
    return "the keyring is locked";
  }
  std::optional<std::string> remove(const std::string&, const std::string&) override { return "the keyring is locked"; }
};

class AuthStoreTest : public qvtest::AuthTest {
 protected:
  host::CommandMessage app_;
  // Reads the credential store directly, bypassing the auth store, so tests see where the token
  // really lives.
  std::optional<std::string> secret() {
    auto found = creds_->get(kCredentialService, kCredentialAccount);
    if (found.status != host::SecretLookup::Status::Found) return std::nullopt;
    return found.value;
  }
};

TEST(KvStoreFile, OneCopyPrettyPrintedPrivateAndAtomic) {
  qvtest::TempDir dir;
  auto path = dir / "sub" / "store.json";
  auto a = host::open_store(path);
  // A path that differs only by "." must yield the same pointer, so both handles share one
  // in-memory copy.
  EXPECT_EQ(a, host::open_store(dir.path() / "sub" / "." / "store.json")) << "a second open must answer the same copy";
  EXPECT_FALSE(a->get("k").has_value());
  a->set("b", 1);
  a->set("a", host::Json{{"x", true}});
  ASSERT_FALSE(a->save().has_value());
  // Members keep insertion order ("b" before "a") and are indented by two spaces.
  EXPECT_EQ(*host::fs::read_file(path), "{\n  \"b\": 1,\n  \"a\": {\n    \"x\": true\n  }\n}");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
  EXPECT_TRUE(a->remove("b"));
  // The second remove answers false because the key is already gone.
  EXPECT_FALSE(a->remove("b"));
  EXPECT_EQ(a->keys(), std::vector<std::string>{"a"});
}

TEST(KvStoreFile, UnreadableFilesStartEmpty) {
  // Non-JSON, a non-object, an object with a repeated key and a bare string all load as an empty
  // object, and the next save replaces the file.
  for (const char* text : {"not json", "[1,2]", "{\"a\":1,\"a\":2}", "\"s\""}) {
    qvtest::TempDir dir;
    ASSERT_FALSE(host::fs::write_file_atomic(dir / "s.json", text).has_value());
    auto s = host::open_store(dir / "s.json");
    EXPECT_EQ(s->entries(), host::Json::object()) << text;
    s->set("k", "v");
    ASSERT_FALSE(s->save().has_value());
    EXPECT_EQ(host::parse_strict(*host::fs::read_file(dir / "s.json")), (host::Json{{"k", "v"}}));
  }
}

// A FIFO or a link in place of the store file is refused at once, never read
// or written through: sign-in answers its error, logout still answers null.
TEST_F(AuthStoreTest, AStoreFileThatIsNotARegularFileIsRefusedAtOnce) {
  const auto outside = dir_.path() / "outside.json";
  // The link points here; its unchanged text at the end proves nothing was written through the
  // link.
  ASSERT_FALSE(host::fs::write_file_atomic(outside, R"({"pkce_verifier": "outside"})").has_value());
  std::filesystem::create_directories(data_dir());
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link");
    std::filesystem::remove(store_file());
    if (fifo) ASSERT_EQ(::mkfifo(store_file().c_str(), 0600), 0);
    else std::filesystem::create_symlink(outside, store_file());
    // Both variants fail before any read, and set repeats the same message.
    auto v = get_auth_value(app_, kVerifierKey);
    EXPECT_FALSE(v.value.has_value());
    EXPECT_EQ(v.error, "Failed to get store: failed to read " + store_file().string() + ": not a regular file");
    EXPECT_EQ(set_auth_value(app_, kStateKey, "s"), v.error);
    // logout swallows the store error and still answers null.
    auto out = qvtest::call_command("logout", host::Json::object());
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.value, host::Json(nullptr));
  }
  EXPECT_EQ(*host::fs::read_file(outside), R"({"pkce_verifier": "outside"})");
}

TEST_F(AuthStoreTest, MissingFileReadsNothingAndFirstChangeCreatesIt) {
  EXPECT_FALSE(std::filesystem::exists(data_dir()));
  auto v = get_auth_value(app_, kVerifierKey);
  // Neither value nor error: a missing file is simply empty, and reading does not create it.
  EXPECT_FALSE(v.value || v.error);
  EXPECT_FALSE(std::filesystem::exists(store_file()));
  // The first set creates the folder and the file, with owner-only permissions.
  EXPECT_FALSE(set_auth_value(app_, kVerifierKey, "ver").has_value());
  EXPECT_EQ(read_store_file(), (host::Json{{"pkce_verifier", "ver"}}));
  struct stat st {};
  ASSERT_EQ(::stat(store_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AuthStoreTest, ValuesOfOtherTypesAreRefusedAndOtherMembersKept) {
  write_store_file(R"({"oauth_state": null, "pkce_verifier": 5, "other": {"keep": [1, 2]}})");
  for (const char* key : {kStateKey, kVerifierKey}) {
    auto v = get_auth_value(app_, key);
    // null and 5 are both refused; only a string counts as a value.
    EXPECT_EQ(v.error, "Invalid value type in store") << key;
  }
  // Setting one key rewrites only that member; the mistyped verifier and the unrelated object
  // survive.
  EXPECT_FALSE(set_auth_value(app_, kStateKey, "s").has_value());
  EXPECT_EQ(read_store_file(), (host::Json{{"oauth_state", "s"}, {"pkce_verifier", 5}, {"other", {{"keep", {1, 2}}}}}));
}

TEST_F(AuthStoreTest, DeletingAnAbsentKeySavesAndSucceeds) {
  write_store_file("this is not an object");
  // Even with nothing to delete the store saves, so the non-object text becomes {}.
  EXPECT_FALSE(delete_auth_value(app_, kStateKey).has_value());
  EXPECT_EQ(read_store_file(), host::Json::object());
}

TEST_F(AuthStoreTest, FailedSaveIsReportedAndTheValueStaysLoaded) {
  // The data directory's parent is a file, so the directory can never be made.
  auto blocked = dir_.path() / "blocked";
  // blocked is a regular file, so the data directory under it can never be created.
  ASSERT_FALSE(host::fs::write_file_atomic(blocked, "x").has_value());
  auth_env().data_dir = [blocked](const host::CommandMessage&) { return blocked / "com.quillvane.app"; };
  auto err = set_auth_value(app_, kStateKey, "s1");
  ASSERT_TRUE(err.has_value());
  EXPECT_TRUE(err->starts_with("Failed to save store: ")) << *err;
  // The failed save left the value in the in-memory copy, so get still finds it.
  EXPECT_EQ(get_auth_value(app_, kStateKey).value, "s1");
  EXPECT_TRUE(delete_auth_value(app_, kStateKey)->starts_with("Failed to save store: "));
}

TEST_F(AuthStoreTest, UnresolvableDirectoryFailsToGetStore) {
  auth_env().data_dir = [](const host::CommandMessage&) -> std::filesystem::path {
    throw std::runtime_error("no home directory");
  };
  // The hook's exception text follows the "Failed to get store: " prefix.
  EXPECT_EQ(get_auth_value(app_, kStateKey).error, "Failed to get store: no home directory");
  EXPECT_EQ(set_auth_value(app_, kStateKey, "x"), "Failed to get store: no home directory");
  EXPECT_EQ(delete_auth_value(app_, kRefreshTokenKey), "Failed to get store: no home directory");
}

TEST_F(AuthStoreTest, RefreshTokenLivesOnlyInTheCredentialStore) {
  EXPECT_FALSE(set_auth_value(app_, kRefreshTokenKey, "rt-1").has_value());
  EXPECT_EQ(secret(), "rt-1");
  // Passes when no file exists or when the file has no refresh_token member.
  EXPECT_FALSE(std::filesystem::exists(store_file()) && read_store_file().contains("refresh_token"));
  EXPECT_EQ(get_auth_value(app_, kRefreshTokenKey).value, "rt-1");
  EXPECT_FALSE(delete_auth_value(app_, kRefreshTokenKey).has_value());
  EXPECT_FALSE(secret().has_value());
  EXPECT_FALSE(get_auth_value(app_, kRefreshTokenKey).value.has_value());
}

TEST_F(AuthStoreTest, LegacyRefreshTokenMovesIntoTheCredentialStore) {
  write_store_file(R"({"refresh_token": "legacy-rt", "pkce_verifier": "v"})");
  // The first read moves the legacy token into the credential store and removes it from the file,
  // keeping the other members.
  EXPECT_EQ(get_auth_value(app_, kRefreshTokenKey).value, "legacy-rt");
  EXPECT_EQ(secret(), "legacy-rt");
  EXPECT_EQ(read_store_file(), (host::Json{{"pkce_verifier", "v"}}));
  // From now on the credential store answers.
  ASSERT_FALSE(creds_->set(kCredentialService, kCredentialAccount, "newer").has_value());
  // Once moved, the credential store is the source, so a change made there is seen.
  EXPECT_EQ(get_auth_value(app_, kRefreshTokenKey).value, "newer");
}

TEST_F(AuthStoreTest, LegacyRefreshTokenStaysInTheFileWhenTheCredentialStoreRefuses) {
  write_store_file(R"({"refresh_token": "legacy-rt"})");
  auth_env().credentials = [] { return std::make_shared<RefusingStore>(); };
  // The read still answers the file's token though the move fails, and the file is left as it was.
  EXPECT_EQ(get_auth_value(app_, kRefreshTokenKey).value, "legacy-rt");
  EXPECT_EQ(read_store_file(), (host::Json{{"refresh_token", "legacy-rt"}}));
  EXPECT_EQ(set_auth_value(app_, kRefreshTokenKey, "x"), "Failed to save credential: the keyring is locked");
}

TEST_F(AuthStoreTest, LogoutForgetsEverythingAndNeverFails) {
  write_store_file(R"({"refresh_token": "legacy-rt", "other": 1})");
  ASSERT_FALSE(set_auth_value(app_, kVerifierKey, "v").has_value());
  ASSERT_FALSE(set_auth_value(app_, kStateKey, "s").has_value());
  ASSERT_FALSE(creds_->set(kCredentialService, kCredentialAccount, "rt").has_value());
  auto out = qvtest::call_command("logout", host::Json::object());
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.value, host::Json(nullptr));
  // logout removes the verifier, state and legacy refresh token from the file and keeps "other".
  EXPECT_EQ(read_store_file(), (host::Json{{"other", 1}}));
  EXPECT_FALSE(secret().has_value());

  // Nothing stored at all, and a store that cannot be written: still null.
  auth_env().data_dir = [](const host::CommandMessage&) -> std::filesystem::path { throw std::runtime_error("x"); };
  out = qvtest::call_command("logout", host::Json::object());
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.value, host::Json(nullptr));
}

TEST_F(AuthStoreTest, LogoutWithNothingStoredLeavesAFileWithoutTheKeys) {
  auto out = qvtest::call_command("logout", host::Json::object());
  ASSERT_TRUE(out.ok);
  // Even with nothing stored, logout saves, so an empty object file appears.
  EXPECT_EQ(read_store_file(), host::Json::object());
}

}  // namespace
