#pragma once
// vat7-cli (or another program: a wrapper such as strace, or the test binary itself)
// started from a test as a separate process, without a shell: its arguments are a list,
// passed as they are (a path with an apostrophe, blanks or Polish letters included), its
// standard input the bytes the test gives, its standard output and error caught in files
// of their own, its exit status, and a time limit after which it is killed. On Windows
// (under wine too) the program is a Windows program, started with CreateProcess.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vat7::test {

// The vat7-cli of this build.
std::filesystem::path CliProgram();

// What to start.
struct Launch {
  std::vector<std::string> args;  // after the program's name, UTF-8
  // Written to standard input when the program has started; standard input is then
  // closed, unless holdInput keeps it open for Process::Write. Without either, standard
  // input is the null device. A text longer than a pipe holds (64 KiB) waits until the
  // program reads it.
  std::string input;
  // "NAME=value", each set in the program's environment over the test's own.
  std::vector<std::string> env;
  // Killed once it has run that long (Process::Wait enforces it); zero: no limit.
  std::chrono::milliseconds timeout{0};
  bool holdInput = false;
  // The program: empty for CliProgram(); a bare name is looked for on PATH.
  std::filesystem::path program;
};

// How a program ended and what it printed (bytes as written).
struct Finished {
  int status = -1;      // its exit status; -1: not started, or ended by a signal or a kill
  bool killed = false;  // by Process::Kill or by the time limit
  std::string out, err;
};

// A started program. Destroying it kills the program if it still runs and removes the
// files of its output.
class Process {
 public:
  explicit Process(const Launch& launch);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return started_; }
  // The operating system's number of the process (for a debugger, say).
  long Pid() const;
  // Whether it has ended (without waiting; a started program that ended is not a zombie
  // afterwards).
  bool Ended();
  // Whether the whole of Launch::input was written (true when there was none).
  bool InputWritten() const { return inputWritten_; }
  // Writes to its standard input (held open); false when it cannot take them.
  bool Write(std::string_view bytes);
  void CloseInput();
  // What it has printed so far.
  std::string OutSoFar() const;
  std::string ErrSoFar() const;
  // Kills it (on POSIX its whole process group: a wrapper and what it started) at once.
  void Kill();
  // Waits for its end (killing it at the time limit); its input is closed first.
  Finished Wait();

 private:
  struct System;
  bool started_ = false;
  bool ended_ = false;
  bool killed_ = false;
  bool inputWritten_ = true;
  int status_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  bool limited_ = false;
  std::filesystem::path captures_;  // the folder of the output files
  std::unique_ptr<System> system_;
};

// Starts the program and waits for its end.
Finished RunToEnd(const Launch& launch);
// vat7-cli with args, input as its standard input, to its end.
Finished RunToEnd(const std::vector<std::string>& args, const std::string& input = "");

#ifndef _WIN32
// vat7-cli with args at a terminal of its own, which script(1) records: the n-th of
// answers is typed, with a line feed, once prompt has appeared on the terminal n times
// (or after 30 seconds), as a person types. out: everything the terminal showed.
Finished AtTerminal(const std::vector<std::string>& args, const std::string& prompt,
                    const std::vector<std::string>& answers);
#endif

// The program and its arguments as one command for /bin/sh, each word in single quotes
// (for a program that takes a command line, such as script -c).
std::string ShellCommand(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace vat7::test
