// The tool's --demo-engine switch: the demo search engine (demo-engine beside the executable) runs
// for as long as the tool does, on the port of the engine the tool asks, without a window of its
// own.
#pragma once

#include <functional>

#include "text/text.h"

namespace kw {

// Starts the demo engine. `tell` gets a note for the user (GBK), on a thread of its own, when the
// engine can't start or ends without serving (its port is taken), or when the tool asks another
// engine than one on this machine.
void StartDemoEngine(const Text& engineHost, std::function<void(const Text& note)> tell);

}  // namespace kw
