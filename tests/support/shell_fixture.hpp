// Shared set-up of the shell tests: a private folder, logging into it, and an
// in-memory credential store in place of the Secret Service.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/credential_store.hpp"
#include "host/fs_util.hpp"
#include "host/log.hpp"
#include "support/temp_dir.hpp"

namespace qvtest {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::set_credential_store(store);
    host::log::init(tmp.path() / "log", "Quillvane.log");
  }
  void TearDown() override { host::set_credential_store(host::make_memory_store()); }

  std::string log_text() const {
    host::log::flush();
    return host::fs::read_file(tmp.path() / "log" / "Quillvane.log").value_or("");
  }
  std::string file(const std::string& name) const {
    return host::fs::read_file(data_dir() / name).value_or("<missing>");
  }
  std::filesystem::path data_dir() const { return tmp.path() / "data"; }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(data_dir());
    ASSERT_FALSE(host::fs::write_file_atomic(data_dir() / name, text));
  }

  TempDir tmp;
  std::shared_ptr<host::CredentialStore> store = host::make_memory_store();
};

inline bool contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

}  // namespace qvtest
