// The settings file (23 lines: depth, pause, a reserved line, 20 category captions) and the depth
// and pause choices.
#pragma once

#include "core/app_state.h"

namespace kw {

inline constexpr int kSettingsLines = 23;

void LoadSettings(App& app);
void RewriteSettingsLine(App& app, int lineNo, int value);
void ChangeDepth(App& app, int value);
void ChangeDelay(App& app, int value);

// The settings file delivered with the tool (GBK, CR LF, 23 lines).
Text DefaultSettingsText();

}  // namespace kw
