// Start-up, the settings file (23 lines: depth, pause, a reserved line, 20 category captions)
// and the depth and pause choices.
#pragma once

#include <functional>

#include "core/app_state.h"

namespace kw {

inline constexpr int kSettingsLines = 23;
inline constexpr int kCategories = 20;

// Sets the working directory to the folder that holds the running executable.
bool EnterExecutableFolder();

// Fills the paths, shows the welcome status, runs attachTips (the window's hover tips), loads the
// settings and category 1.
void StartUp(App& app, const std::function<void()>& attachTips = {});
void LoadSettings(App& app);
void RewriteSettingsLine(App& app, int lineNo, int value);
void ChangeDepth(App& app, int value);
void ChangeDelay(App& app, int value);

// The settings file delivered with the tool (GBK, CR LF, 23 lines).
Text DefaultSettingsText();

}  // namespace kw
