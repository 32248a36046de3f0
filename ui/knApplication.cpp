/*
 * Wraps Qt's event delivery so that an exception escaping a handler stops here and the event
 * counts as not handled.
 */
#include "ui/knApplication.h"

#include <QThread>

#include "core/KnCurrentException.h"
#include "core/KnDebugSink.h"
#include "forms/knNotices.h"
#include "forms/knShellContext.h"

bool knApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    KnException e = KnCurrentException("knApplication");
    e.AddCallpath("notify()", "knApplication");
    // thread() is the thread the application object lives in; widgets, and so the notice, may be
    // used only there.
    if (QThread::currentThread() != thread()) {
      if (KnDebugSinkEnabled()) KnDebugSinkWrite(std::string("Escaped exception: ") + e.GetErrorMessage() + "\n");
      return false;
    }
    try {
      DisplayBasisException(knGetShellContext(), e);
    } catch (...) {
      // Nothing more can be shown; the program goes on.
    }
    return false;
  }
}
