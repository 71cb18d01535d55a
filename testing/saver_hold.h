// Holds a saver's thread from its making until Release or its end: every save asked for meanwhile
// waits, and the waiting saves are made together once it lets go.
#pragma once

#include <memory>

#include "files/saver.h"
#include "testing/gate.h"

namespace kw {

class SaverHold {
 public:
  explicit SaverHold(Saver& saver) : saver_(saver) {
    saver_.After([gate = gate_] { gate->Wait(); });
  }
  // Lets the saver go without waiting for it (a test that stopped early).
  ~SaverHold() { gate_->Open(); }
  SaverHold(const SaverHold&) = delete;
  SaverHold& operator=(const SaverHold&) = delete;

  // Lets the saver go and waits until every save asked for is made.
  void Release() {
    gate_->Open();
    saver_.Wait();
  }

 private:
  Saver& saver_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace kw
