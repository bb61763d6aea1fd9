// Shared pieces of the sign-in tests: a private data folder, an in-memory
// credential store and a stand-in browser.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/async.hpp"
#include "host/command.hpp"
#include "host/credential_store.hpp"
#include "host/json.hpp"
#include "support/commands/command_call.hpp"
#include "support/temp_dir.hpp"

namespace qvtest {

// `count` loopback ports that were free a moment ago.
std::vector<std::uint16_t> free_ports(std::size_t count);
// True when a listener could bind 127.0.0.1:`port` right now (as the next
// sign-in attempt would).
bool port_bindable(std::uint16_t port);

// Connects to 127.0.0.1:`port`, sends `bytes` and reads until the other side
// closes (or `limit` passes). nullopt when the connection failed.
std::optional<std::string> exchange_raw(std::uint16_t port, const std::string& bytes,
                                        std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// A request head as a browser sends it.
std::string http_get(const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers);

// The value of one query parameter of `url` (decoded), if present.
std::optional<std::string> query_param(const std::string& url, const std::string& name);

class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path data_dir() const { return dir_.path() / "data" / "com.quillvane.app"; }
  std::filesystem::path store_file() const { return data_dir() / "quillvane-auth.json"; }
  host::Json read_store_file() const;
  void write_store_file(const std::string& text);

  qvtest::TempDir dir_;
  std::shared_ptr<host::CredentialStore> creds_;
  // Every URL the stand-in opener was asked to open.
  std::vector<std::string> opened_;
  // What the stand-in browser does with the authorization URL (default: nothing).
  std::function<std::optional<std::string>(const std::string& url)> browser_;
};

}  // namespace qvtest
