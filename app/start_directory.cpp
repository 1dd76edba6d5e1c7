/*
 * Turns the command line into the folder to work in, or into a message saying why it cannot be
 * used; a caller has to test the error first, as the path is empty then.
 */
#include "app/start_directory.h"

#include <QFile>
#include <system_error>

namespace vat7 {
std::filesystem::path PathFromArgument(const QString& argument) {
#ifdef _WIN32
  return std::filesystem::path(argument.toStdWString());
#else
  // Qt hands file names over in its file name encoding (UTF-8 here).
  return std::filesystem::path(QFile::encodeName(argument).toStdString());
#endif
}

StartDirectory StartDirectoryFromArguments(const QStringList& arguments,
                                           const std::filesystem::path& current) {
  if (arguments.isEmpty()) return {current, {}};
  if (arguments.size() > 1) return {{}, QStringLiteral("Za dużo argumentów: podaj jeden folder.")};
  const QString& argument = arguments.front();
  if (argument.isEmpty()) return {{}, QStringLiteral("Pusta nazwa folderu.")};
  // An absolute argument replaces current: from /home/a, "docs" gives /home/a/docs but "/tmp"
  // gives /tmp.
  const std::filesystem::path dir = current / PathFromArgument(argument);
  std::error_code error;
  // With the error code a failed lookup does not throw; it ends as a folder that does not exist.
  const std::filesystem::file_status status = std::filesystem::status(dir, error);
  if (!std::filesystem::exists(status)) return {{}, QStringLiteral("Nie ma folderu %1.").arg(argument)};
  if (!std::filesystem::is_directory(status))
    return {{}, QStringLiteral("%1 nie jest folderem.").arg(argument)};
  return {dir, {}};
}

}  // namespace vat7
