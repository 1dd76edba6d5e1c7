#pragma once
// The working directory the program is started on: "vat7 [DIR]". A launcher starts
// programs in the home folder and hands over the folder to open, so DIR, when given,
// is the working directory; without it the current directory is, as it always was.

#include <QString>
#include <QStringList>
#include <filesystem>

namespace vat7 {

struct StartDirectory {
  std::filesystem::path dir;  // absolute when taken from DIR
  QString error;              // why the folder cannot be opened (Polish, without a usage); empty when it can
};

// A file name as Qt hands it over (an argument, a file dialog's answer) as a path.
std::filesystem::path PathFromArgument(const QString& argument);

// arguments: the program's arguments after its name, Qt's own options already taken
// out; current: the process's current directory, against which a relative DIR is taken.
StartDirectory StartDirectoryFromArguments(const QStringList& arguments,
                                           const std::filesystem::path& current);

}  // namespace vat7
