// The floor for start-up: a bare Qt window with the same widgets, built the
// same way, shown once, then out.

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->addWidget(new QPlainTextEdit);
  auto* row = new QHBoxLayout;
  row->addWidget(new QPushButton("Inject"));
  row->addWidget(new QPushButton("About"));
  column->addLayout(row);
  column->addWidget(new QTextEdit);
  window.resize(400, 250);
  window.show();
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  return QApplication::exec();
}
