#include "toolkit/qt/window_filters_qt.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

namespace quorlin::toolkit {
namespace {

// The local files of a drag, by the system's bytes; none when it holds
// anything else.
std::vector<std::string> dropped_files(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) {
    return paths;
  }
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) {
      return {};
    }
    paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  }
  return paths;
}

}  // namespace

bool DropTaker::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
    return QObject::eventFilter(watched, event);
  }
  auto* drop = static_cast<QDropEvent*>(event);
  std::vector<std::string> paths = dropped_files(drop->mimeData());
  if (paths.empty()) {
    return QObject::eventFilter(watched, event);
  }
  if (waiting_()) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  if (type == QEvent::Drop) {
    // A question the frame asks must not hold the drag's source.
    QMetaObject::invokeMethod(
        this, [this, paths] { frame_.files_dropped(paths); }, Qt::QueuedConnection);
  }
  return true;
}

bool CloseAsk::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && !frame_.may_close()) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

bool CloseHold::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    waiting_.ask_close();
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quorlin::toolkit
