// Puts the delivered settings file into <folder>/data/vexlo.txt, creating the data folder when
// needed. A settings file that is already there is never touched: it holds the user's names.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "core/text_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder of the executable>\n", argv[0]);
    return 2;
  }
  const std::string data = std::string(argv[1]) + "/data";
  if (::mkdir(data.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "cannot create %s: %s\n", data.c_str(), std::strerror(errno));
    return 1;
  }
  struct stat st;
  if (::stat(data.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "%s is no folder\n", data.c_str());
    return 1;
  }
  const std::string settings = data + "/vexlo.txt";
  if (::lstat(settings.c_str(), &st) == 0) return 0;
  if (errno != ENOENT) {
    std::fprintf(stderr, "cannot look at %s: %s\n", settings.c_str(), std::strerror(errno));
    return 1;
  }
  if (!kw::WriteTextFile(settings, kw::DefaultSettingsText())) {
    std::fprintf(stderr, "cannot write %s\n", settings.c_str());
    return 1;
  }
  return 0;
}
