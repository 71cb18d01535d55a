// Where a long box's bytes grow and where the saver copies them: memory touched for the first time
// costs about 3 us a page, so a thread that copies a long text into fresh memory stalls for a
// tenth of a second at 40 MB. The window's edits and the saver's copies must find their memory
// resident; the page faults a thread takes while it works show whether it did.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "core/box_model.h"
#include "files/saver.h"
#include "files/text_file.h"
#include "testing/file_modes.h"
#include "testing/temp_dir.h"

namespace kw {
namespace {

constexpr size_t kLong = size_t{4} << 20;
// Far fewer pages than the text has: a copy into fresh memory faults every one of them.
constexpr long kFewFaults = static_cast<long>(kLong / 4096 / 8);

// ThreadSanitizer's shadow of every byte faults pages of its own on the thread that touches it:
// there the tests check the bytes and the threads, not the faults.
#if defined(__SANITIZE_THREAD__)
constexpr bool kFaultsAreCounted = false;
#elif defined(__has_feature)
constexpr bool kFaultsAreCounted = !__has_feature(thread_sanitizer);
#else
constexpr bool kFaultsAreCounted = true;
#endif

long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

void WaitForRoom(const BoxContent& content) {
  for (int i = 0; i < 3000 && !content.RoomReady(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(content.RoomReady());
}

// The first edits of a long box read from its file, and the edit that makes a long text outgrow
// its room (also while a snapshot of it is held), fault almost none of the text's pages on the
// editing thread; the bytes are exactly the edited ones.
TEST(BoxRoomTest, ALongBoxsEditsFindTheirMemoryResident) {
  struct Case {
    const char* what;
    bool fromFile;  // else a text that fills its room exactly
    bool held;      // a snapshot is held while the edits are made
  };
  const Case cases[] = {
      {"the first edits after the file is read", true, false},
      {"the edit that outgrows the text's room", false, false},
      {"the same while a snapshot is held", false, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text expected(kLong, 'k');
    std::unique_ptr<BoxContent> content;
    if (c.fromFile) {
      ASSERT_TRUE(WriteTextFile(dir / "jg-1.txt", expected));
      content = std::make_unique<BoxContent>(ReadTextFile(dir / "jg-1.txt").text);
    } else {
      Text text(expected);
      ASSERT_EQ(text.capacity(), text.size());
      content = std::make_unique<BoxContent>(std::move(text));
      WaitForRoom(*content);
    }
    BoxContent::Snapshot snapshot;
    if (c.held) snapshot = content->Take();

    // A key in the middle (every tenth replacing a byte) and a line appended, a hundred times;
    // the expected bytes follow afterwards, so that only the box's work is counted.
    auto at = [](int i) { return kLong / 2 + static_cast<size_t>(i) * 7; };
    auto removed = [](int i) { return i % 10 == 0 ? size_t{1} : size_t{0}; };
    const long before = ThreadFaults();
    for (int i = 0; i < 100; ++i) {
      content->Edit(at(i), removed(i), "x");
      content->Append("line\r\n");
    }
    if (kFaultsAreCounted) {
      EXPECT_LT(ThreadFaults() - before, kFewFaults);
    }
    for (int i = 0; i < 100; ++i) {
      expected.replace(at(i), removed(i), "x");
      expected += "line\r\n";
    }
    EXPECT_EQ(content->Take().bytes->compare(expected), 0);
    if (c.held) {
      EXPECT_EQ(*snapshot.bytes, Text(kLong, 'k'));
    }
  }
}

// The saver copies a long box into room it made before: at a category's load (Reserve, which reads
// the box's file into it; a FIFO there must not hold the saver), and kept from one save to the
// next, also across a save of a short box. The box is longer than the memory the allocator keeps
// for reuse once let go, as a list of two million lines is.
TEST(BoxRoomTest, TheSaverCopiesALongBoxIntoResidentRoom) {
  constexpr size_t kLonger = size_t{40} << 20;
  enum class Room { AtLoad, AtLoadOfAFifo, FromAnEarlierSave };
  const std::pair<const char*, Room> cases[] = {
      {"room made at the load", Room::AtLoad},
      {"room made at the load, a FIFO at the box's path", Room::AtLoadOfAFifo},
      {"room kept from an earlier save", Room::FromAnEarlierSave},
  };
  for (const auto& [what, room] : cases) {
    SCOPED_TRACE(what);
    TempDir dir;
    Saver saver;
    ASSERT_TRUE(saver.StartThread());
    BoxModel result, seed;
    result.Set(Text(kLonger, 'r'));
    seed.Set("seed\r\n");
    if (room == Room::AtLoad) {
      ASSERT_TRUE(WriteTextFile(dir / "jg-1.txt", result.Bytes()));
      saver.Reserve(dir / "jg-1.txt", kLonger);
    } else if (room == Room::AtLoadOfAFifo) {
      ASSERT_EQ(MakeFifo(dir / "jg-1.txt"), 0);
      saver.Reserve(dir / "jg-1.txt", kLonger);
      saver.Wait();
      ASSERT_EQ(std::remove((dir / "jg-1.txt").c_str()), 0);
    } else {
      saver.SaveWhole(dir / "jg-1.txt", result.content(), {});
      saver.SaveWhole(dir / "zz-1.txt", seed.content(), {});
    }
    saver.Wait();
    result.Edit(kLonger / 2, 0, "x");

    auto faults = std::make_shared<long>(0);
    saver.After([faults] { *faults = ThreadFaults(); });
    saver.SaveWhole(dir / "jg-1.txt", result.content(), {});
    saver.After([faults] { *faults = ThreadFaults() - *faults; });
    saver.Wait();
    if (kFaultsAreCounted) {
      EXPECT_LT(*faults, kFewFaults);  // far fewer than the text's pages
    }
    EXPECT_EQ(ReadTextFile(dir / "jg-1.txt").text, result.Bytes());
  }
}

}  // namespace
}  // namespace kw
