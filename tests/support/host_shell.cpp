/*
 * Runs a command through the machine's shell and hands back its standard output and exit status,
 * with helpers that quote words and translate paths for that shell. RunHostShell empties the
 * caller's output string, then takes one of two ways: a pipe read to its end, or, under wine, a
 * private temporary folder where the shell leaves an output file and a status file. Quoting is
 * layered on the wine way: ShellQuoted protects paths inside the script, then WindowsArgument
 * protects the whole script on the command line.
 */
#include "host_shell.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace vat7::test {

// Nothing can be escaped inside single quotes, so an apostrophe closes the word, adds an escaped
// one and opens it again: it's becomes 'it'\''s'. Empty text gives '' and still counts as a word.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

#ifdef _WIN32
std::wstring WindowsArgument(const std::wstring& arg) {
  std::wstring out = L"\"";
  // Backslashes are held back until the next character is known, since they are special only
  // before a double quote.
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes 1 * 2 + 1 = 3: two stand for the backslash, the third
    // escapes the quote.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::wstring WideFromUtf8(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}
#endif

namespace {

#ifdef _WIN32
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunUnderWine(const std::string& command, std::string& out) {
  std::random_device random;
  const auto exchange = std::filesystem::temp_directory_path() / ("vat7-host-" + std::to_string(random()));
  std::error_code error;
  // False also when the name is already taken, so two runs cannot share one exchange folder.
  if (!std::filesystem::create_directory(exchange, error)) return -1;
  const auto outFile = exchange / "out";
  const auto statusFile = exchange / "status";
  // The status file appears whole, after the output is complete.
  const std::string script = "{ " + command + "\n} > " + ShellQuoted(HostPath(outFile)) + "; echo $? > " +
                             ShellQuoted(HostPath(exchange / "status.part")) + " && mv " +
                             ShellQuoted(HostPath(exchange / "status.part")) + " " +
                             ShellQuoted(HostPath(statusFile));
  std::wstring commandLine = L"/bin/sh -c " + WindowsArgument(WideFromUtf8(script));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  int status = -1;
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &process)) {
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    // 120000 in steps of 10 gives up to 12000 polls, at least two minutes of sleep; after that the
    // status stays -1 and out stays empty.
    for (int waited = 0; waited < 120000 && !std::filesystem::exists(statusFile); waited += 10) Sleep(10);
    if (std::filesystem::exists(statusFile)) {
      out = ReadFile(outFile);
      // The file holds a number and a line feed; stoi reads "03\n" as decimal 3 and stops at the
      // line feed.
      status = std::stoi("0" + ReadFile(statusFile));
    }
  }
  std::filesystem::remove_all(exchange, error);
  return status;
}
#endif

}  // namespace

std::string HostPath(const std::filesystem::path& file) {
#ifdef _WIN32
  using UnixFileName = char*(CDECL*)(LPCWSTR);
  const auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unixFileName) {
    if (char* name = unixFileName(std::filesystem::absolute(file).c_str())) {
      std::string path(name);
      // The name was allocated on the process heap by the callee, so it is copied and then freed
      // here.
      HeapFree(GetProcessHeap(), 0, name);
      return path;
    }
  }
#endif
  return file.string();
}

int RunHostShell(const std::string& command, std::string& out) {
  out.clear();
#ifdef _WIN32
  if (UnderWine()) return RunUnderWine(command, out);
  std::FILE* pipe = _popen(command.c_str(), "rb");
#else
  std::FILE* pipe = popen(command.c_str(), "r");
#endif
  if (!pipe) return -1;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
#ifdef _WIN32
  return _pclose(pipe);
#else
  const int status = pclose(pipe);
  // Exit status 3 gives 3; a shell ended by a signal, or a failed pclose, gives -1.
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

int RunHostShell(const std::string& command) {
  std::string ignored;
  return RunHostShell(command, ignored);
}

bool HostHasProgram(const std::string& name) {
  return RunHostShell("command -v " + ShellQuoted(name) + " >/dev/null 2>&1") == 0;
}

}  // namespace vat7::test
