/*
 * Creates a QGuiApplication when none exists yet and silences Qt's debug, info and warning
 * messages until that application is destroyed.
 */
#include "drawing/qt/gui_session.h"

#include <QGuiApplication>

namespace vat7 {
namespace {

// The application object keeps the arguments it was made with: they live here.
int argc = 1;
char name[] = "vat7";
char platformOption[] = "-platform";
std::string platformName;
char* argv[] = {name, nullptr, nullptr, nullptr};
QtMessageHandler forward = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    if (forward) forward(type, context, message);
  }
}

}  // namespace

GuiSession::GuiSession(const std::string& platform) {
  if (QCoreApplication::instance()) return;
  platformName = platform;
  // Filled anew each time, since Qt removes the options it recognises from argc and argv; with
  // platform "offscreen" argc is 3.
  argc = platformName.empty() ? 1 : 3;
  argv[1] = platformName.empty() ? nullptr : platformOption;
  argv[2] = platformName.empty() ? nullptr : platformName.data();
  argv[3] = nullptr;
  previous_ = qInstallMessageHandler(QuietHandler);
  forward = previous_;
  app_ = std::make_unique<QGuiApplication>(argc, argv);
}

GuiSession::~GuiSession() {
  if (!app_) return;
  // Destroyed before the handler is restored, so messages from its teardown stay filtered.
  app_.reset();
  qInstallMessageHandler(previous_);
}

}  // namespace vat7
