// A real, small file system for tests of a full disk: a tmpfs of a fixed
// size, mounted in a mount namespace of the test's own, so that nothing of
// it is seen outside the process and nothing is left behind when it ends.
//
// The mount must exist before the process starts any thread (threads made
// earlier would not see it), so the work runs in a death test's child that
// starts afresh ("threadsafe" style):
//
//   if (auto why = qvtest::small_disk_unavailable()) GTEST_SKIP() << *why;
//   GTEST_FLAG_SET(death_test_style, "threadsafe");
//   EXPECT_EXIT(qvtest::run_on_small_disk(1 << 20, [](const fs::path& dir) { ... EXPECT_... }),
//               testing::ExitedWithCode(0), "");
//
// The child's failures are printed on its standard output and make it end
// with status 1.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qvtest {

// Why a small disk cannot be made here (no right to make mount namespaces
// or to mount a tmpfs), tried once in a child process; nullopt when it can.
std::optional<std::string> small_disk_unavailable();

// Mounts a tmpfs of `bytes` on a fresh folder, runs `body` on it, unmounts,
// removes the folder and ends the process: status 0 when the test has no
// failure, 1 otherwise. Only for a death test's child.
[[noreturn]] void run_on_small_disk(std::size_t bytes, const std::function<void(const std::filesystem::path&)>& body);

// Writes into `file` until the file system has no room left: afterwards no
// write of a single byte to any file there succeeds.
void fill_disk(const std::filesystem::path& file);

}  // namespace qvtest
