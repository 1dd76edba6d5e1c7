#pragma once
// Text and painting in Qt need an application object. A program without a window (the
// companion, a test) opens a session for the time it draws; where an application object
// exists already, the session does nothing. Without a chosen platform it draws offscreen.
// While the session's own application object lives, Qt's warnings are not printed: the
// companion's standard error carries its status messages and nothing else.

#include <QtGlobal>
#include <memory>

class QGuiApplication;

namespace vat7 {

class GuiSession {
 public:
  GuiSession();
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

 private:
  std::unique_ptr<QGuiApplication> app_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace vat7
