// The bytes a file is to hold, as their owner has them at the moment they are asked for: the saver
// writes a file from its content when the write is made, not when it was asked for, so a burst of
// changes costs one write of the latest bytes. The boxes own their bytes (BoxContent); the saver
// knows them only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "text/text.h"

namespace kw {

class FileContent {
 public:
  struct Snapshot {
    std::shared_ptr<const Text> bytes;  // never changes while held
    uint64_t version = 0;               // the number of changes made to this content so far
  };

  virtual ~FileContent() = default;

  // The bytes as they are now; any thread.
  virtual Snapshot Take() const = 0;
  // The same copied into out (which keeps its capacity from one copy to the next); returns their
  // version. Any thread.
  virtual uint64_t CopyTo(Text& out) const = 0;
  // How many bytes the content holds now; any thread.
  virtual size_t Size() const = 0;
  // Tells this content apart from every other one the process makes.
  virtual uint64_t id() const = 0;
};

}  // namespace kw
