// A Windows program that holds a file open without sharing it, as the program that signs
// and sends a declaration does, while another program runs:
//
//   hold_file FILE PROGRAM [ARGUMENT...]
//
// Opens FILE for reading with share mode 0, runs PROGRAM with its arguments, waits for
// it, closes FILE and exits with PROGRAM's exit status (125 when FILE cannot be opened or
// PROGRAM cannot be started).

#define NOMINMAX
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

// One argument as the C runtime of the started program splits its command line again.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count < 3) {
    std::fprintf(stderr, "usage: hold_file FILE PROGRAM [ARGUMENT...]\n");
    return 125;
  }
  const HANDLE held =
      CreateFileW(args[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open the file to hold (error %lu)\n", GetLastError());
    return 125;
  }
  std::wstring commandLine;
  for (int i = 2; i < count; ++i) commandLine += (i > 2 ? L" " : L"") + Quoted(args[i]);
  // The program writes where this one writes.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (const HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "hold_file: cannot start the program (error %lu)\n", GetLastError());
    CloseHandle(held);
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(held);
  LocalFree(args);
  return static_cast<int>(status);
}
