#pragma once
// The program's own errors and the one rule for the text of any error.

#include <exception>
#include <stdexcept>
#include <string>

namespace vat7 {

// The base of every error the program throws of its own: a file that cannot be read or
// written (IoError), printing (PrintError), filing (FilingError, SigningError,
// NetworkError). Its message is a Polish code page 1250 text, like every text inside the
// program; it never holds a secret.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& cp1250Message) : std::runtime_error(cp1250Message) {}
};

// The message of any exception for display, in UTF-8 (the edges: a message box, a
// widget, standard error, a row of the office's month): an Error's code page 1250 message
// converted; any other exception's (the standard library's, a library's) as it stands,
// since those are ASCII or UTF-8.
std::string ErrorText(const std::exception& error);

}  // namespace vat7
