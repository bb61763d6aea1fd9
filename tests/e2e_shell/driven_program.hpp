// A run of the program that the WebDriver starts, in a folder of its own
// below HOME: its own data and state folders (set in the environment, which
// the driver passes on to the program), and a small shell script that starts
// it and records the script's pid and the program's exit status (the program
// is the script's child, not the test's).
#pragma once
#include <stdlib.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/files.hpp"
#include "support/webdriver.hpp"

namespace qvtest {

struct DrivenProgram {
  std::filesystem::path root, data, database, log, script, status;

  // `prefix`: the run's folder name before its random part.
  explicit DrivenProgram(const std::string& prefix) {
    std::string tmpl = env("HOME") + "/" + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make " + tmpl);
    root = tmpl;
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    data = root / "data" / "com.quillvane.app";
    database = data / "quillvane.sqlite";
    log = root / "state" / "com.quillvane.app" / "Quillvane.log";
    script = root / "run-program";
    status = root / "status";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "echo $$ > '" << (root / "script.pid").string() << "'\n"
                          << "'" << app_binary() << "' \"$@\"\n"
                          << "echo $? > '" << status.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }

  // The program's own pid, once the driver has started it.
  pid_t pid() const { return child_of(std::stol(read_text(root / "script.pid"))); }
};

}  // namespace qvtest
