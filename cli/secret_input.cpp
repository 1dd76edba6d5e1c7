#include "cli/secret_input.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "common/cp1250.h"
#include "filing/errors.h"

#ifdef _WIN32
#define NOMINMAX
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace vat7::cli {
namespace {

// Echo of the terminal off while it lives (nothing when standard input is no terminal).
class NoEcho {
 public:
  NoEcho() {
#ifdef _WIN32
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleMode(input_, &mode_)) active_ = SetConsoleMode(input_, mode_ & ~ENABLE_ECHO_INPUT) != 0;
#else
    if (tcgetattr(STDIN_FILENO, &mode_) == 0) {
      termios quiet = mode_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
#endif
  }
  ~NoEcho() {
    if (!active_) return;
#ifdef _WIN32
    SetConsoleMode(input_, mode_);
#else
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_);
#endif
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  bool active_ = false;
#ifdef _WIN32
  HANDLE input_ = nullptr;
  DWORD mode_ = 0;
#else
  termios mode_{};
#endif
};

}  // namespace

bool InputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

Secret ReadSecret(std::string_view promptUtf8, std::ostream& err) {
  const bool terminal = InputIsTerminal();
  std::string line;
  line.reserve(256);  // the usual secret is read without the text moving in memory
  bool read = false;
  if (terminal) {
    err << promptUtf8 << std::flush;
    NoEcho quiet;
    read = static_cast<bool>(std::getline(std::cin, line));
    err << '\n';
  } else {
    read = static_cast<bool>(std::getline(std::cin, line));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!read)
    throw FilingError(Cp("Nie podano: ") + Utf8ToCp1250Lossy(promptUtf8.substr(0, promptUtf8.find(':'))));
  return Secret::Take(line);
}

SecretSource PromptedSecret(Context& context) {
  return [&context](FilingRecord::Signing signing) {
    return ReadSecret(signing == FilingRecord::Signing::kAuthorization ? "Kwota przychodu: "
                      : signing == FilingRecord::Signing::kPkcs12      ? "Hasło pliku PKCS#12: "
                                                                       : "PIN tokenu: ",
                      context.err);
  };
}

AskAgain AskAgainAtTerminal(Context& context) {
  return [&context](const SigningError& refused) {
    if (!InputIsTerminal()) return false;
    context.status.status.ShowError("! " + std::string(refused.what()));
    return true;
  };
}

}  // namespace vat7::cli
