// Start-up: the folder the tool works in and the sequence that fills the window at the start.
#pragma once

#include <functional>

#include "core/app_state.h"

namespace kw {

// Sets the working directory to the folder that holds the running executable.
bool EnterExecutableFolder();

// Fills the paths, shows the welcome status, runs attachTips (the window's hover tips), loads the
// settings and category 1. Files that are there but can't be read are named on the status line.
void StartUp(App& app, const std::function<void()>& attachTips = {});

}  // namespace kw
