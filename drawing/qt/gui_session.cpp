/*
 * Holds a QGuiApplication for the session's lifetime, with a message handler in place that passes
 * on only critical and fatal messages.
 */
#include "drawing/qt/gui_session.h"

#include <QGuiApplication>

namespace vat7 {
namespace {

// QGuiApplication keeps referring to argc and argv, so they must outlive it; locals of the
// constructor would dangle.
int argc = 1;
char name[] = "vat7";
char* argv[] = {name, nullptr};
QtMessageHandler forward = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    if (forward) forward(type, context, message);
  }
}

}  // namespace

GuiSession::GuiSession() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  previous_ = qInstallMessageHandler(QuietHandler);
  forward = previous_;
  app_ = std::make_unique<QGuiApplication>(argc, argv);
}

GuiSession::~GuiSession() {
  if (!app_) return;
  app_.reset();
  qInstallMessageHandler(previous_);
}

}  // namespace vat7
