// Puts the delivered settings file into <folder>/data/vexlo.txt, creating the data folder when
// needed. A settings file that is already there is never touched: it holds the user's names.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/settings.h"
#include "files/text_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder of the executable>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string data = std::string(argv[1]) + "/data";
  std::error_code error;
  fs::create_directory(data, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", data.c_str(), error.message().c_str());
    return 1;
  }
  if (!fs::is_directory(data, error)) {
    std::fprintf(stderr, "%s is no folder\n", data.c_str());
    return 1;
  }
  const std::string settings = data + "/vexlo.txt";
  // Whatever stands there, even a link to nothing, is the user's.
  const fs::file_status there = fs::symlink_status(settings, error);
  if (fs::exists(there) || there.type() == fs::file_type::symlink) return 0;
  if (error && there.type() != fs::file_type::not_found) {
    std::fprintf(stderr, "cannot look at %s: %s\n", settings.c_str(), error.message().c_str());
    return 1;
  }
  if (!kw::WriteTextFile(settings, kw::DefaultSettingsText())) {
    std::fprintf(stderr, "cannot write %s\n", settings.c_str());
    return 1;
  }
  return 0;
}
