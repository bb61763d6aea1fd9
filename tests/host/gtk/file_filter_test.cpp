/*
 * Checks the GTK file filter that host::gtk::make_file_filter builds from a named extension list.
 * Each case builds a fresh filter, asks it about one bare file name and compares the answer. A "*"
 * entry lets every name through, even alongside other extensions, and extensions match whatever
 * their letter case.
 */
#include <gtest/gtest.h>

#include "host/gtk/gtk_host.hpp"

namespace {

// Sets the name as both display name and name, so the match does not hang on which one the filter
// reads; the info is released before returning.
bool lists(GtkFileFilter* filter, const char* name) {
  GFileInfo* info = g_file_info_new();
  g_file_info_set_display_name(info, name);
  g_file_info_set_name(info, name);
  bool shown = gtk_filter_match(GTK_FILTER(filter), info);
  g_object_unref(info);
  return shown;
}

TEST(FileChooserFilter, StarListsEveryFileAndExtensionsMatchInAnyCase) {
  struct Case {
    std::vector<std::string> extensions;
    const char* name;
    bool shown;
  } cases[] = {
      {{"*"}, "README", true},
      {{"*"}, "design.excalidraw", true},
      {{"*"}, "archive.tar.gz", true},
      {{"png", "svg"}, "Plan.PNG", true},
      {{"png", "svg"}, "logo.svg", true},
      {{"png", "svg"}, "notes.txt", false},
      {{"png", "svg"}, "png", false},
      {{"excalidraw"}, "README", false},
      {{"excalidraw", "*"}, "other", true},
  };
  for (const auto& c : cases) {
    GtkFileFilter* filter = host::gtk::make_file_filter({"Files", c.extensions});
    // Only the first extension is printed, enough to tell the cases apart.
    EXPECT_EQ(lists(filter, c.name), c.shown) << c.name << " with " << c.extensions.front();
    g_object_unref(filter);
  }
}

}  // namespace
