/*
 * POSIX half of the test file helpers. Every capability question answers true except
 * RunningAsRoot, which asks for the effective user id; the other helpers pass straight to the
 * matching system or library call and return its result.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "testing/file_modes.h"

namespace kw {

int SetMode(const std::string& path, unsigned mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

unsigned ModeOf(const std::string& path) {
  struct stat st;
  // Masks off the file-type bits, so a regular 0644 file reads 0644, not 0100644; a failed stat
  // gives 0.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool CanMakeUnreadable() {
  return true;
}

bool CanMakeFifos() {
  return true;
}

bool CanMakeLinks() {
  return true;
}

bool NamesMayHoldBackslashes() {
  return true;
}

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

int MakeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0755);
}

int MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0666);
}

int MakeLink(const std::string& target, const std::string& path) {
  return ::symlink(target.c_str(), path.c_str());
}

bool ReplacesOpenFiles() {
  return true;
}

bool SyncsFolders() {
  return true;
}

bool HasGroupAndOtherBits() {
  return true;
}

bool CountsProcessIo() {
  return true;
}

void RemoveAll(const std::string& path) {
  std::filesystem::remove_all(path);
}

void SetEnvironment(const char* name, const char* value) {
  ::setenv(name, value, 1);
  ::tzset();
}

}  // namespace kw
