#include "files/kept_aside.h"

#include <cerrno>

#include "files/file_system.h"
#include "text/gbk.h"

namespace kw {

std::string AsideEnding(std::string_view why, std::time_t at, int attempt) {
  char stamp[32] = {};
  const std::tm* local = std::localtime(&at);
  std::string ending = "." + std::string(why);
  if (local && std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local) > 0)
    ending += "-" + std::string(stamp);
  if (attempt > 1) ending += "-" + std::to_string(attempt);
  return ending + ".txt";
}

std::optional<Text> PlaceAside(const std::string& native, std::string_view why, std::time_t at,
                               const std::function<bool(const std::string&, bool)>& make) {
  constexpr int kAttempts = 100;
  const size_t slash = native.rfind('/');
  const std::string beside = slash == std::string::npos ? "." : native.substr(0, slash);
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  // The ending written in folder, or nothing when no new file could be made there.
  auto placeIn = [&](const std::string& folder, bool privately) -> std::optional<std::string> {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      const std::string ending = AsideEnding(why, at, attempt);
      if (make(folder + "/" + name + ending, privately)) return ending;
      if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
  };
  if (const auto ending = placeIn(beside, false)) {
    // The files the tool keeps are in its data folder: named as the folder shows them.
    return "data\\" + sys::ShownPath(name + *ending);
  }
  // Anywhere else, other users of the machine must not read the box's keywords.
  for (const std::string& fallback : sys::FallbackFolders()) {
    if (const auto ending = placeIn(fallback, true))
      return sys::ShownPath(fallback + "/" + name + *ending);
  }
  return std::nullopt;
}

}  // namespace kw
