// What an install of the build tree holds, and how the tests make one.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "process.hpp"

namespace qvinstall {

inline const std::string kAppId = "com.quillvane.app";

// Every file `cmake --install` puts under the prefix, relative to it. Nothing
// else of the build tree belongs there.
inline const std::set<std::string> kInstalledFiles = {
    "bin/quillvane",
    "lib/quillvane/vec0.so",
    "share/applications/com.quillvane.app.desktop",
    "share/metainfo/com.quillvane.app.metainfo.xml",
    "share/icons/hicolor/32x32/apps/com.quillvane.app.png",
    "share/icons/hicolor/128x128/apps/com.quillvane.app.png",
    "share/icons/hicolor/256x256/apps/com.quillvane.app.png",
};
// The desktop's index of the applications folder, refreshed by an install
// that is not staged for a package.
inline const std::string kDesktopIndex = "share/applications/mimeinfo.cache";

std::filesystem::path source_dir();  // QV_SOURCE_DIR
std::filesystem::path binary_dir();  // QV_BINARY_DIR

// `cmake --install <build> --prefix <prefix>`.
Result install_into(const std::filesystem::path& prefix);

// Paths of the regular files and symbolic links under `root`, relative to it.
std::set<std::string> files_under(const std::filesystem::path& root);

// The keys of the [Desktop Entry] group of a desktop file.
std::map<std::string, std::string> desktop_entry(const std::filesystem::path& file);

}  // namespace qvinstall
