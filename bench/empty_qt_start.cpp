// The references of the start-up benchmark: an empty Qt application that
// shows one empty window, or (with "--text") one window with a line of text
// laid out and drawn once, and says so on standard error.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
  QWidget empty;
  QLabel label("Trendknot Regression Program");
  QWidget& window = text ? static_cast<QWidget&>(label) : empty;
  window.resize(947, 741);
  window.show();
  if (text) window.grab();
  std::fputs("Frame shown: reference\n", stderr);
  std::fflush(stderr);
  return 0;
}
