#pragma once
// knApplication: the program's application object. Every event and slot
// runs inside notify; an exception that escapes one (a KnException or any
// other) is shown through the notice dialogs of the shell context
// (DisplayBasisException) and the program keeps running, so that no
// unsaved session or output is lost through an error of one command.
//
// Ownership: as QApplication (one per process, created by main).
// Thread safety: notify runs on the thread of the receiver; an exception of
// another thread than the interface thread is only logged (the debug sink).

#include <QApplication>

class knApplication : public QApplication {
  Q_OBJECT

 public:
  knApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};
