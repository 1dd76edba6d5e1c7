/*
 * Starts a program as a child process, feeds its standard input through a pipe and collects its
 * output from two files in a temporary folder. There is one Process implementation for Windows and
 * one for POSIX; OutSoFar, ErrSoFar and RunToEnd serve both. The constructor does the whole start
 * and leaves started_ false on failure, which the other methods check or tolerate. Ended and Wait
 * record the exit status once and set ended_, and Kill asks Ended first, so a program that
 * finished by itself keeps its own status. The destructor ends the program before it removes the
 * folder.
 */
#include "launcher.h"

#include <random>
#include <thread>

#include "fixture.h"
#include "host_shell.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;
#endif

namespace vat7::test {

namespace fs = std::filesystem;

namespace {

// create_directory returns false without an error when the folder exists, so another random name
// is tried. A real error gives an empty path, which the constructor takes as a failed start.
fs::path CaptureFolder() {
  std::random_device random;
  for (;;) {
    const fs::path folder = fs::temp_directory_path() / ("vat7-launch-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(folder, error)) return folder;
    if (error) return {};
  }
}

}  // namespace

fs::path CliProgram() { return VAT7_CLI; }

std::string ShellCommand(const fs::path& program, const std::vector<std::string>& args) {
  std::string command = ShellQuoted(program.string());
  for (const std::string& arg : args) {
    command += ' ';
    command += ShellQuoted(arg);
  }
  return command;
}

#ifdef _WIN32

struct Process::System {
  PROCESS_INFORMATION process{};
  HANDLE input = nullptr;  // the write end of the program's standard input
};

namespace {

// Windows variable names ignore case, so Path in the test's environment is replaced by PATH in
// env.
bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// The test's environment with the variables of env set over it, as CreateProcess takes it.
std::wstring EnvironmentBlock(const std::vector<std::string>& env) {
  std::vector<std::wstring> variables;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings closed by an empty one, hence the step of
    // length plus one.
    for (const wchar_t* at = block; *at; at += wcslen(at) + 1) variables.emplace_back(at);
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& variable : env) {
    const std::wstring wide = WideFromUtf8(variable);
    const std::wstring_view name = std::wstring_view(wide).substr(0, wide.find(L'='));
    std::erase_if(variables, [&](const std::wstring& v) {
      // The search starts at index 1 because Windows keeps entries such as =C:=C:\dir, whose name
      // itself begins with an equals sign; from index 0 that name would come out empty.
      return SameName(std::wstring_view(v).substr(0, v.find(L'=', 1)), name);
    });
    variables.push_back(wide);
  }
  std::wstring block;
  for (const std::wstring& v : variables) block += v + L'\0';
  // The extra null after the last variable's own marks the end of the block.
  return block + L'\0';
}

// Sharing for reading lets OutSoFar and ErrSoFar open the file while the program still writes to
// it. The handle must be inheritable to serve as the program's output.
HANDLE OutputFile(const fs::path& file, SECURITY_ATTRIBUTES& inherit) {
  return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

}  // namespace

Process::Process(const Launch& launch) : system_(std::make_unique<System>()) {
  captures_ = CaptureFolder();
  if (captures_.empty()) return;
  const fs::path program = launch.program.empty() ? CliProgram() : launch.program;
  // A program named with its folder is started from that file; a bare name is looked for
  // as the command line's first word is.
  const bool located = program.has_parent_path();
  const std::wstring exe = located ? fs::absolute(program).wstring() : program.wstring();
  std::wstring commandLine = WindowsArgument(exe);
  for (const std::string& arg : launch.args) commandLine += L" " + WindowsArgument(WideFromUtf8(arg));

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE input = nullptr;
  if (!launch.input.empty() || launch.holdInput) {
    if (!CreatePipe(&input, &system_->input, &inherit, 0)) return;
    // The program must not inherit the write end: holding a copy of it, it would not see the end
    // of its input after CloseInput.
    SetHandleInformation(system_->input, HANDLE_FLAG_INHERIT, 0);
  } else {
    input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                        nullptr);
  }
  HANDLE out = OutputFile(captures_ / "out", inherit);
  HANDLE err = OutputFile(captures_ / "err", inherit);
  if (input != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring environment;
    if (!launch.env.empty()) environment = EnvironmentBlock(launch.env);
    // With a null application name, Windows finds the program from the first word of the command
    // line. A null environment passes on the test's own.
    started_ = CreateProcessW(located ? exe.c_str() : nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                              environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                              environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                              &system_->process);
  }
  // The program has its own copies by now. Closing the read end here also lets a later Write fail
  // once the program is gone, instead of filling a pipe that nobody reads.
  for (HANDLE h : {input, out, err})
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!started_) {
    CloseInput();
    return;
  }
  CloseHandle(system_->process.hThread);
  system_->process.hThread = nullptr;
  limited_ = launch.timeout.count() > 0;
  // The time spent writing the input below counts towards the limit too.
  deadline_ = std::chrono::steady_clock::now() + launch.timeout;
  if (!launch.input.empty()) inputWritten_ = Write(launch.input);
  if (!launch.holdInput) CloseInput();
}

long Process::Pid() const { return started_ ? static_cast<long>(system_->process.dwProcessId) : -1; }

// Polls with a zero wait. TerminateProcess sets exit code 1, so a killed program is reported as -1
// rather than with that code.
bool Process::Ended() {
  if (!started_ || ended_) return true;
  if (WaitForSingleObject(system_->process.hProcess, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  status_ = !killed_ && GetExitCodeProcess(system_->process.hProcess, &code) ? static_cast<int>(code) : -1;
  ended_ = true;
  return true;
}

bool Process::Write(std::string_view bytes) {
  if (!system_->input) return false;
  // A write may take only part of the bytes; the rest is offered again until none is left.
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(system_->input, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return false;
    bytes.remove_prefix(written);
  }
  return true;
}

void Process::CloseInput() {
  if (system_->input) CloseHandle(system_->input);
  system_->input = nullptr;
}

// Ended is asked first, so a program that has already finished is not marked as killed. The call
// does not wait for the end; Wait and the destructor do.
void Process::Kill() {
  if (!started_ || Ended()) return;
  killed_ = true;
  TerminateProcess(system_->process.hProcess, 1);
}

Finished Process::Wait() {
  CloseInput();
  if (started_ && !ended_) {
    DWORD wait = INFINITE;
    if (limited_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
      // A deadline already passed gives a negative number, which as a DWORD would be a wait of
      // weeks; it is raised to 0.
      wait = static_cast<DWORD>(std::max<long long>(0, left.count()));
    }
    if (WaitForSingleObject(system_->process.hProcess, wait) != WAIT_OBJECT_0) Kill();
    // Termination is asynchronous, so the end is awaited before Ended reads the exit code.
    WaitForSingleObject(system_->process.hProcess, INFINITE);
    Ended();
  }
  return {status_, killed_, OutSoFar(), ErrSoFar()};
}

Process::~Process() {
  if (started_) {
    Kill();
    // The program has to be gone before its output files can be removed with the folder below.
    WaitForSingleObject(system_->process.hProcess, INFINITE);
    CloseHandle(system_->process.hProcess);
  }
  CloseInput();
  std::error_code ignored;
  if (!captures_.empty()) fs::remove_all(captures_, ignored);
}

#else

namespace {

// The name a variable "NAME=value" sets.
std::string_view NameOf(std::string_view variable) { return variable.substr(0, variable.find('=')); }

}  // namespace

// -1 marks both "no process" and "no pipe"; Pid, Write and CloseInput rely on it.
struct Process::System {
  pid_t pid = -1;
  int input = -1;  // the write end of the program's standard input
};

Process::Process(const Launch& launch) : system_(std::make_unique<System>()) {
  captures_ = CaptureFolder();
  if (captures_.empty()) return;
  const std::string program = (launch.program.empty() ? CliProgram() : launch.program).string();
  // The array holds pointers into program and launch.args, which outlive the spawn call; the null
  // pointer added last ends the list.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** at = environ; *at; ++at) {
    const std::string_view name = NameOf(*at);
    bool replaced = false;
    // A variable that env also sets is left out here, so the program does not get two entries of
    // one name.
    for (const std::string& v : launch.env) replaced = replaced || NameOf(v) == name;
    if (!replaced) variables.emplace_back(*at);
  }
  variables.insert(variables.end(), launch.env.begin(), launch.env.end());
  // Pointers are taken only when variables is complete, since a growing vector may move its
  // strings.
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  // Every descriptor of the test is closed in the program (O_CLOEXEC): another program's
  // input left open there would never reach its end.
  int pipeEnds[2] = {-1, -1};
  const bool piped = !launch.input.empty() || launch.holdInput;
  if (piped && pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  const std::string out = (captures_ / "out").string();
  const std::string err = (captures_ / "err").string();
  // The actions run in the child in the order added. Duplicating the read end onto descriptor 0
  // yields a copy without O_CLOEXEC, so it stays open in the program while both original ends
  // close.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (piped)
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A group of its own, so that a kill reaches what a wrapper started as well.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // posix_spawnp returns an error number instead of setting errno, so 0 is success. A name without
  // a slash is looked up on PATH.
  started_ = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // With the test's read end closed, writing to a program that has ended fails with EPIPE instead
  // of blocking on a full pipe.
  if (piped) close(pipeEnds[0]);
  // Without a pipe this stays -1, and Write refuses while CloseInput does nothing.
  system_->input = pipeEnds[1];
  if (!started_) {
    CloseInput();
    return;
  }
  system_->pid = pid;
  limited_ = launch.timeout.count() > 0;
  deadline_ = std::chrono::steady_clock::now() + launch.timeout;
  if (!launch.input.empty()) inputWritten_ = Write(launch.input);
  if (!launch.holdInput) CloseInput();
}

long Process::Pid() const { return static_cast<long>(system_->pid); }

bool Process::Ended() {
  if (!started_ || ended_) return true;
  int raw = 0;
  const pid_t got = waitpid(system_->pid, &raw, WNOHANG);
  // 0 means still running; an interrupted call counts as that too, and the next call asks again.
  // Other errors end the tracking with status -1.
  if (got == 0 || (got == -1 && errno == EINTR)) return false;
  status_ = got == system_->pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // waitpid has released the process number, which the system may give to another program; ended_
  // keeps later calls from using it.
  ended_ = true;
  return true;
}

bool Process::Write(std::string_view bytes) {
  if (system_->input < 0) return false;
  // A program that has already ended makes the write fail with EPIPE: its SIGPIPE must not
  // end the test, and is taken back here when it came.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // The signal is blocked in this thread only, and the former mask is put back before returning.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  bool whole = true;
  while (!bytes.empty()) {
    const ssize_t n = write(system_->input, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = false;
      if (errno == EPIPE) {
        const timespec now{0, 0};
        // A zero timeout takes a pending SIGPIPE without waiting. This has to come before the mask
        // is restored, which would otherwise deliver the signal to the test.
        sigtimedwait(&pipeSignal, nullptr, &now);
      }
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return whole;
}

void Process::CloseInput() {
  if (system_->input >= 0) close(system_->input);
  system_->input = -1;
}

void Process::Kill() {
  if (!started_ || Ended()) return;
  killed_ = true;
  // A negative number addresses the process group, whose number equals the program's own because
  // it was started with group 0.
  kill(-system_->pid, SIGKILL);
}

Finished Process::Wait() {
  CloseInput();
  if (started_ && !ended_) {
    // waitpid has no time limit, so the end is polled every 5 ms up to the deadline. Kill then
    // does nothing if the program has ended.
    if (limited_) {
      while (!Ended() && std::chrono::steady_clock::now() < deadline_)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Kill();
    }
    int raw = 0;
    pid_t got = -1;
    // Without a limit, or after a kill, this blocks until the program ends and repeats the call
    // when a signal interrupts it. When the polling has already recorded the end, it is skipped.
    while (!ended_ && (got = waitpid(system_->pid, &raw, 0)) == -1 && errno == EINTR) {
    }
    if (!ended_) {
      status_ = got == system_->pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      ended_ = true;
    }
  }
  return {status_, killed_, OutSoFar(), ErrSoFar()};
}

Process::~Process() {
  if (started_ && !ended_) {
    Kill();
    // Collects the killed program, so that no zombie is left behind.
    Wait();
  }
  CloseInput();
  std::error_code ignored;
  if (!captures_.empty()) fs::remove_all(captures_, ignored);
}

#endif

// The file is read anew at each call, so the text grows while the program runs. A failed capture
// folder gives empty text.
std::string Process::OutSoFar() const { return captures_.empty() ? "" : ReadBytes(captures_ / "out"); }
std::string Process::ErrSoFar() const { return captures_.empty() ? "" : ReadBytes(captures_ / "err"); }

// The temporary Process lives until Wait has returned its result, with the output already read
// into strings; only then is the folder removed.
Finished RunToEnd(const Launch& launch) { return Process(launch).Wait(); }

#ifndef _WIN32
Finished AtTerminal(const std::vector<std::string>& args, const std::string& prompt,
                    const std::vector<std::string>& answers) {
  Launch launch;
  launch.program = "script";
  // script returns the command's exit status (-e) and prints no notices of its own (-q). Its
  // record goes to /dev/null, since what the terminal shows also reaches its standard output,
  // which Process captures.
  launch.args = {"-qec", ShellCommand(CliProgram(), args), "/dev/null"};
  launch.holdInput = true;
  Process process(launch);
  const auto shown = [&] {
    const std::string terminal = process.OutSoFar();
    std::size_t times = 0;
    for (std::size_t at = terminal.find(prompt); at != std::string::npos; at = terminal.find(prompt, at + 1))
      ++times;
    return times;
  };
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // Answer i needs i + 1 prompts: the second (i = 1) waits while shown() is 0 or 1. The end of
    // the program stops the wait early.
    for (int wait = 0; wait < 300 && shown() <= i && !process.Ended(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    process.Write(answers[i] + "\n");
  }
  return process.Wait();
}
#endif

Finished RunToEnd(const std::vector<std::string>& args, const std::string& input) {
  Launch launch;
  launch.args = args;
  launch.input = input;
  return RunToEnd(launch);
}

}  // namespace vat7::test
