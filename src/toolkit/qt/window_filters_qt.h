#pragma once

// What a frame's Qt window watches for in its events: files dropped on it
// (DropTaker), a close that the frame may refuse (CloseAsk), and a close
// held back while the frame waits aside (CloseHold).

#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/frame.h"
#include "toolkit/frame_manager.h"

class QEvent;

namespace quorlin::toolkit {

// Files dragged onto a frame's window, or onto an editor of it (whose own
// handling would paste their names as text), are told to the frame once
// the drop is over; not while `waiting`.
class DropTaker final : public QObject {
 public:
  DropTaker(QObject* parent, SimpleFrame& frame, std::function<bool()> waiting)
      : QObject(parent), frame_(frame), waiting_(std::move(waiting)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SimpleFrame& frame_;
  std::function<bool()> waiting_;
};

// Asks the frame before its window closes.
class CloseAsk final : public QObject {
 public:
  CloseAsk(QObject* parent, SimpleFrame& frame) : QObject(parent), frame_(frame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SimpleFrame& frame_;
};

// Holds a window's closing back while its frame waits, and tells who must
// know.
class CloseHold final : public QObject {
 public:
  explicit CloseHold(Waiting& waiting) : waiting_(waiting) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Waiting& waiting_;
};

}  // namespace quorlin::toolkit
