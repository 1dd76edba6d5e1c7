#pragma once
// The hostile working directories that both end-to-end runners go through: vat7-cli and
// the window. Each case says how to lay the directory and what each runner must show.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vat7::test {

// The declaration of the period that every case builds, September 2016.
inline constexpr const char* kHostileXml = "VAT-7(17)-2016-09-00.XML";

enum class Xml { Replaced, Untouched };

// What vat7-cli, run with --date 14-10-2016 in the directory, must show.
struct CliExpectation {
  std::string command;  // the arguments after --dir and --date; "{png}" stands for a picture file
  int exitStatus;
  std::vector<std::string> messages;  // lines expected on standard error (UTF-8)
  Xml xml;                            // what becomes of the previous declaration
};

// What the window, started on the directory on 14 October 2016, must show.
struct WindowExpectation {
  bool messageBox;        // the failure ends a handler: a critical box
  std::string inHistory;  // a message the history must hold (code page 1250); empty: any
};

struct HostileCase {
  const char* name;  // the test's name: letters and digits only
  const char* what;  // what the directory holds, for the record of the run
  // Fills the working directory, which holds a previous declaration; false: not possible on
  // this machine.
  std::function<bool(const std::filesystem::path&)> lay;
  CliExpectation cli;
  WindowExpectation window;
};

// gtest names a failing case by its name.
inline void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Every case; both runners go through all of them.
std::vector<HostileCase> HostileCases();

}  // namespace vat7::test
