// A push button that also reports the press of the left mouse button, the moment it goes down.
#pragma once

#include <QMouseEvent>
#include <QPushButton>

namespace kw {

class PressButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

 signals:
  void leftPressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QPushButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    emit leftPressed();
    // The action may have run a window of its own, which took the release: the button must not
    // stay down.
    setDown(false);
  }
};

}  // namespace kw
