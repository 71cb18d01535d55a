// A list rewrite's end, seen from the result box's change reaction.
#include "core/list_rewrites.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

// A change of the box while the run's end asks for the whole write (the window's thread goes on
// meanwhile) is written whole too: saved as an append before that write is asked for, it would
// extend the file that still holds the old list. Once the end is over, changes are saved as usual.
TEST(ListRewrites, AChangeWhileTheEndAsksForTheWholeWriteIsWrittenWhole) {
  ListRewrites rewrites;
  const auto content = std::make_shared<BoxContent>(Text());
  const BoxChange emptied{BoxChange::Kind::Replaced, {}, 0, content, 0};
  const BoxChange appended{BoxChange::Kind::Appended, "x\r\n", 3, content, 1};
  int wholeWrites = 0;
  ListRewrites::Save meanwhile = ListRewrites::Save::AsUsual;
  const ListRewrites::WholeSave save = [&](const Text& path,
                                           const std::shared_ptr<BoxContent>& saved) {
    ++wholeWrites;
    EXPECT_EQ(path, "data\\jg-1.txt");
    EXPECT_EQ(saved, content);
    meanwhile = rewrites.React(appended, false, false, "data\\jg-1.txt", save);
  };

  const ListRewrites::Id id = rewrites.Announce();
  EXPECT_EQ(rewrites.React(emptied, false, false, "data\\jg-1.txt", save),
            ListRewrites::Save::Held);
  EXPECT_EQ(rewrites.React(appended, false, false, "data\\jg-1.txt", save),
            ListRewrites::Save::Held);
  rewrites.End(id);

  EXPECT_EQ(wholeWrites, 1);
  EXPECT_EQ(meanwhile, ListRewrites::Save::Whole);
  EXPECT_EQ(rewrites.React(appended, false, false, "data\\jg-1.txt", save),
            ListRewrites::Save::AsUsual);
}

}  // namespace
}  // namespace kw
