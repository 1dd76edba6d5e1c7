#pragma once
// Text and painting in Qt need an application object. A program without a window (the
// companion, a test) opens a session for the time it draws; where an application object
// exists already, the session does nothing. It draws on the platform its caller chose.
// While the session's own application object lives, Qt's warnings are not printed: the
// companion's standard error carries its status messages and nothing else.

#include <QtGlobal>
#include <memory>
#include <string>

class QGuiApplication;

namespace vat7 {

class GuiSession {
 public:
  // platform: the toolkit's platform the application object is made for ("offscreen",
  // or what the program's environment names); "" the toolkit's own choice.
  explicit GuiSession(const std::string& platform);
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

 private:
  std::unique_ptr<QGuiApplication> app_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace vat7
