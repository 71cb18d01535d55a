// The small platform operations the windows use: the look of the tool, hover tips, message
// boxes, the clipboard and the desktop's handler for addresses.
#pragma once

#include <QFont>
#include <QSize>
#include <QUrl>

#include "core/main_view.h"
#include "text/text.h"

class QApplication;
class QMessageBox;
class QWidget;

namespace kw {

// The style, the tip delays and the fonts of the tool; "宋体" names an installed Song/Ming font.
void ApplyLook(QApplication& app);
// The font of the two buttons that name "宋体" (12-pixel character height, normal weight).
QFont SongFont();

inline constexpr int kTipShowDelayMs = 600;

// How long the tips of a window stay up, and the tip of a control of it.
void SetTipDuration(QWidget* window, int hideAfterMs);
void AttachTip(QWidget* window, QWidget* control, const Text& text);

// A message box without icon or owner; the caller shows it. Titles are one line.
QMessageBox* MakeMessageBox(const Text& text, const Text& title, Buttons buttons);
// The button that closed the box (closing it otherwise counts as its escape button).
Answer AnswerOf(const QMessageBox& box, Buttons buttons);
// Shows a message box modally on the window's thread and returns when it is closed; the event
// loop keeps serving workers meanwhile.
Answer ShowModalMessage(const Text& text, const Text& title, Buttons buttons);

// Gives a fixed-size window the outer size (frame and title bar included, as far as the frame is
// known yet), never a client area smaller than minClient, and centres it on its screen.
void FitAndCentre(QWidget* window, QSize outer, QSize minClient);
// The same when the window is shown: at once and again once the event loop has run, since the
// outer size counts the frame, which is known once the window is on the screen (a window manager
// may tell it a moment later).
void FitAndCentreOnShow(QWidget* window, QSize outer, QSize minClient);

// Puts the characters the text shows on the clipboard; false when the clipboard didn't take them.
bool CopyToClipboard(const Text& text);

// Asks the desktop to open the address; reports nothing.
void OpenInBrowser(const QUrl& address);

}  // namespace kw
