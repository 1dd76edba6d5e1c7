#include "cli/secret_input.h"

#include <cerrno>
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

namespace {

// One line of standard input read a byte at a time straight from the system (read(2),
// _read), into buf: no stdio or iostream buffer ever holds it, and nothing after the
// line is taken from the input. The line end is not stored; a line longer than buf is
// cut. False at the end of the input before any byte.
bool ReadLineUnbuffered(char* buf, std::size_t size, std::size_t& length) {
  length = 0;
  bool any = false;
  for (;;) {
    char c = 0;
#ifdef _WIN32
    // The C library's low-level read: no buffer of its own holds the line.
    if (_read(0, &c, 1) != 1) return any;
#else
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return any;
#endif
    any = true;
    if (c == '\n') return true;
    if (length < size) buf[length++] = c;
    c = 0;
  }
}

}  // namespace

Secret ReadSecret(std::string_view promptUtf8, std::ostream& err) {
  const bool terminal = InputIsTerminal();
  char line[512];
  std::size_t length = 0;
  bool read = false;
  if (terminal) {
    err << promptUtf8 << std::flush;
    NoEcho quiet;
    read = ReadLineUnbuffered(line, sizeof line, length);
    err << '\n';
  } else {
    read = ReadLineUnbuffered(line, sizeof line, length);
  }
  if (length > 0 && line[length - 1] == '\r') --length;
  Secret secret(std::string_view(line, length));
  WipeBytes(line, sizeof line);
  if (!read)
    throw FilingError(Cp("Nie podano: ") + Utf8ToCp1250Lossy(promptUtf8.substr(0, promptUtf8.find(':'))));
  return secret;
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
