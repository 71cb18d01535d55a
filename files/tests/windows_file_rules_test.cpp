// The Windows file code's decisions that need no Windows: which reparse points are links, and the
// form of the paths the wide API is given.
#include "files/windows_file_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw::sys {
namespace {

// Sets ReparseTagIsLink's rule that only a symbolic link or a junction counts as a link; every
// other tag, including ones that share a link's high bits, is treated as a plain file.
TEST(ReparseTag, OnlySymbolicLinksAndJunctionsAreLinks) {
  struct Case {
    const char* what;
    uint32_t tag;
    bool link;
  };
  // Not const, because the loop below adds the cloud providers' tags to it before any case is
  // checked.
  std::vector<Case> cases = {
      {"symbolic link", 0xA000000C, true},
      {"junction", 0xA0000003, true},
      {"cloud placeholder", 0x9000001A, false},
      {"deduplicated file", 0x80000013, false},
      {"compressed by the overlay filter (WOF)", 0x80000017, false},
      {"app execution alias", 0x8000001B, false},
      {"OneDrive", 0x80000021, false},
      {"projected file system", 0x9000001C, false},
      {"Linux subsystem's symbolic link", 0xA000001D, false},
      {"hierarchical storage", 0xC0000004, false},
      {"single-instance store", 0x80000007, false},
      {"Unix socket", 0x80000023, false},
      {"no tag", 0, false},
      {"an unknown tag with the name-surrogate bit", 0xA0000FFF, false},
  };
  // The cloud providers' tags: the whole family 0x9000?01A.
  for (uint32_t provider = 1; provider <= 0xF; ++provider)
    cases.push_back({"cloud placeholder of a provider", 0x9000001A | (provider << 12), false});
  // Each case is checked on its own, so one wrong answer does not hide the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tag is printed in hex on failure, matching how the cases write it.
    EXPECT_EQ(ReparseTagIsLink(c.tag), c.link) << std::hex << c.tag;
  }
}

// LongPathForm resolves a path against the working folder and switches to the extended prefix only
// when the result reaches kLongPathFrom units; paths it cannot resolve come back unchanged.
TEST(LongPathForm, LongPathsTakeTheExtendedFormAndShortOnesStayAsTheyAre) {
  // A folder of 240 UTF-16 units: its files pass the limit, the folder alone does not.
  const std::wstring name(118, L'n');
  const std::wstring deep = L"C:\\" + name + L"\\" + name;  // 3 + 118 + 1 + 118 = 240
  // Keeps the folder itself below the limit, so only the names added to it push a path over. For
  // example, "data\jg-1.txt" is 13 units, and 240 + 1 + 13 = 254 must reach the limit.
  ASSERT_LT(deep.size(), kLongPathFrom);
  // A network share takes the "\\?\UNC\" form, with the two leading separators dropped.
  const std::wstring share = L"\\\\server\\share\\" + name + L"\\" + name;
  const std::wstring chinese(240, L'\u5173');  // one unit each: counted as the system counts them
  // folder is the working folder a relative or drive-rooted path is resolved against; an empty
  // folder leaves relative paths as they are.
  struct Case {
    const char* what;
    std::wstring path, folder, expected;
  };
  // The cases cover the separators, the dots, the root, the share and the working-folder forms,
  // the limit itself, and the forms left alone. "At the limit" is 3 + (kLongPathFrom - 3) =
  // kLongPathFrom units and is extended. "Below the limit" is one unit shorter and keeps its plain
  // form.
  const std::vector<Case> cases = {
      {"short relative", L"data\\jg-1.txt", L"C:\\tool", L"data\\jg-1.txt"},
      {"short absolute", L"C:/tool/data/jg-1.txt", L"C:\\x", L"C:/tool/data/jg-1.txt"},
      {"relative, long with the working folder", L"data/jg-1.txt", deep,
       L"\\\\?\\" + deep + L"\\data\\jg-1.txt"},
      {"a temporary file beside it", L"data/.jg-1.txt.k3x9q2ab.tmp", deep,
       L"\\\\?\\" + deep + L"\\data\\.jg-1.txt.k3x9q2ab.tmp"},
      {"absolute, either separator", deep + L"/data//jg-1.txt", L"D:\\",
       L"\\\\?\\" + deep + L"\\data\\jg-1.txt"},
      {"working folder with a closing separator", L"data\\jg-1.txt", deep + L"\\",
       L"\\\\?\\" + deep + L"\\data\\jg-1.txt"},
      {"dots resolved by their text", L".\\data\\..\\data\\.\\jg-1.txt", deep,
       L"\\\\?\\" + deep + L"\\data\\jg-1.txt"},
      {"'..' never above the root", L"C:\\..\\..\\" + name + L"\\" + name + L"\\data\\jg-1.txt",
       L"", L"\\\\?\\" + deep + L"\\data\\jg-1.txt"},
      {"from the working folder's drive root", L"\\" + name + L"\\" + name + L"\\data\\jg-1.txt",
       L"C:\\elsewhere", L"\\\\?\\" + deep + L"\\data\\jg-1.txt"},
      {"network share", L"data\\jg-1.txt", share,
       L"\\\\?\\UNC\\server\\share\\" + name + L"\\" + name + L"\\data\\jg-1.txt"},
      {"root of the working folder's share", L"\\" + name + L"\\" + name + L"\\data\\jg-1.txt",
       L"\\\\server\\share\\x",
       L"\\\\?\\UNC\\server\\share\\" + name + L"\\" + name + L"\\data\\jg-1.txt"},
      {"working folder in the extended form", L"data\\jg-1.txt", L"\\\\?\\" + deep,
       L"\\\\?\\" + deep + L"\\data\\jg-1.txt"},
      {"working folder in the extended form of a share", L"data\\jg-1.txt",
       L"\\\\?\\UNC\\server\\share\\" + name + L"\\" + name,
       L"\\\\?\\UNC\\server\\share\\" + name + L"\\" + name + L"\\data\\jg-1.txt"},
      {"characters beyond ASCII", L"data\\" + chinese + L".txt", L"C:\\tool",
       L"\\\\?\\C:\\tool\\data\\" + chinese + L".txt"},
      {"a folder's search pattern", L"data\\jg\\*", deep, L"\\\\?\\" + deep + L"\\data\\jg\\*"},
      // Right at the limit, and one below it.
      {"at the limit", std::wstring(L"C:\\") + std::wstring(kLongPathFrom - 3, L'x'), L"",
       L"\\\\?\\C:\\" + std::wstring(kLongPathFrom - 3, L'x')},
      {"below the limit", std::wstring(L"C:\\") + std::wstring(kLongPathFrom - 4, L'x'), L"",
       std::wstring(L"C:\\") + std::wstring(kLongPathFrom - 4, L'x')},
      // Left as they are.
      {"already extended", L"\\\\?\\C:\\" + name + L"\\..\\" + name, deep,
       L"\\\\?\\C:\\" + name + L"\\..\\" + name},
      {"a device", L"\\\\.\\pipe\\x", deep, L"\\\\.\\pipe\\x"},
      {"another drive's working folder", L"D:" + name + L"\\" + name + L"\\" + name, deep,
       L"D:" + name + L"\\" + name + L"\\" + name},
      {"no working folder", L"data\\" + name + L"\\" + name + L"\\" + name, L"",
       L"data\\" + name + L"\\" + name + L"\\" + name},
      {"a share without its name", L"\\\\server", L"", L"\\\\server"},
      {"empty", L"", deep, L""},
  };
  // SCOPED_TRACE names the case, since the wide strings of a failed comparison are hard to tell
  // apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LongPathForm(c.path, c.folder), c.expected);
  }
}

}  // namespace
}  // namespace kw::sys
