#pragma once
// Programs of the machine the tests run on (a checker such as xmllint), started from a
// test through the POSIX shell (the build's own programs: launcher.h). In the Windows build the tests run
// under wine and the checkers are still the Linux ones: a wine program can start a Linux program but can
// neither wait for it nor read its output, so the command's output and exit status come
// back through files.

#include <filesystem>
#include <string>
#include <vector>

namespace vat7::test {

// Runs command with /bin/sh (on Windows outside wine: with the C library's command
// processor); its standard output in out. Returns the command's exit status, or -1 when
// it could not be run.
int RunHostShell(const std::string& command, std::string& out);
// The same, its output discarded.
int RunHostShell(const std::string& command);

// Whether the machine the tests run on has the program name (for example pdftoppm).
bool HostHasProgram(const std::string& name);

// The name of file as a program started by RunHostShell sees it (under wine the Linux
// path of a Windows one).
std::string HostPath(const std::filesystem::path& file);

// text as one word for /bin/sh: in single quotes, an apostrophe in it as '\''.
std::string ShellQuoted(const std::string& text);

#ifdef _WIN32
// One argument of a Windows command line, quoted so that the started program's C runtime
// splits it back exactly.
std::wstring WindowsArgument(const std::wstring& arg);
std::wstring WideFromUtf8(const std::string& utf8);
#endif

}  // namespace vat7::test
