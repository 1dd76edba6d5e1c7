/*
 * Builds the table of damaged or extreme working directories that the program under test has to
 * cope with. Each entry joins a name and a description with a function that prepares the directory
 * it is given, and with what is then expected of the command line and of the window. The preparing
 * functions keep no state and work only on that directory, so the entries do not depend on each
 * other. Within a function the order counts: ordinary files are laid first, then damaged or
 * replaced. A false result means that the condition could not be set up.
 */
#include "hostile_cases.h"

#include <cstdio>
#include <cstdlib>

#include "fixture.h"
#include "hostile_dirs.h"

namespace vat7::test {
namespace {

namespace fs = std::filesystem;

// The period and the 17 match the file names used below, such as VAT-7-2016-09-00.7TD and
// VAT-7(17)-1.7TF.
const std::string kBuild = "build 2016 09 00 17";
// {png} is plain text here; nothing in these functions replaces it.
const std::string kPreview = "preview 2016 09 00 17 1 {png} --height 600";

// The immutable flag stops root as well, which permission bits would not. Setting it takes
// privileges and a file system that supports it; otherwise chattr fails and this returns false.
// Nothing can be created in or removed from the directory until the flag is cleared, so this must
// be the last step of a preparation. The path must not contain a single quote.
bool MakeImmutable(const fs::path& d) {
  return std::system(("chattr +i '" + d.string() + "' 2>/dev/null").c_str()) == 0;
}

}  // namespace

// The Polish texts are spelled as UTF-8 bytes. Where the letter after an escape is itself a hex
// digit, the literal is split, because \x85d would be read as one escape.
std::vector<HostileCase> HostileCases() {
  return {
      {"GarbageInSixFilesOf200kB", "binary garbage in every input file, six files of 200 kB",
       [](const fs::path& d) {
         // Fixed seeds, 1 to 6 over the six files, so each file has its own and every run uses the
         // same ones.
         unsigned seed = 1;
         for (const char* name : {"Pod.7QM", "VAT-7.7TD", "VAT-7-2016-09-00.7TD", "VAT.7QM",
                                  "VAT-7(17)-1.7TF", "VAT-7(17)-2.7TF"})
           WriteBytes(d / name, Garbage(200000, seed++));
         return true;
       },
       CliExpectation{kPreview,
                      0,
                      {"I Wczytany \"VAT.7QM\" kwoty", "I Zapis do \"VAT-7(17)-2016-09-00.XML\""},
                      Xml::Replaced},
       WindowExpectation{false, "Wczytany \"VAT.7QM\" rok"}},
      {"GarbageInFiveFilesOf100kB", "binary garbage in every input file, five files of 100 kB",
       [](const fs::path& d) {
         // The seeds go on from 7 to 11, so none is shared with the case above. This list leaves
         // out VAT-7.7TD.
         unsigned seed = 7;
         for (const char* name :
              {"Pod.7QM", "VAT-7-2016-09-00.7TD", "VAT.7QM", "VAT-7(17)-1.7TF", "VAT-7(17)-2.7TF"})
           WriteBytes(d / name, Garbage(100000, seed++));
         return true;
       },
       CliExpectation{kPreview,
                      0,
                      {"I Wczytany \"VAT.7QM\" kwoty", "I Zapis do \"VAT-7(17)-2016-09-00.XML\""},
                      Xml::Replaced},
       WindowExpectation{false, "Wczytany \"VAT.7QM\" rok"}},
      {"FiftyMBLineInRegisterAndTaxpayerFile", "a single 50 MB line in the register and the taxpayer file",
       [](const fs::path& d) {
         LayTemplates(d);
         // 50 << 20 is 52,428,800 bytes. The line starts like a normal entry and has no line end,
         // so a reader going line by line meets it all as one line.
         WriteBytes(d / "Pod.7QM", "  NIP = 7251801126" + std::string(50 << 20, 'x'));
         WriteBytes(d / "VAT.7QM", "  1609S       A" + std::string(50 << 20, '7'));
         return true;
       },
       CliExpectation{
           kPreview, 0, {"I Wczytany \"Pod.7QM\" podmiot", "I Wczytany \"VAT.7QM\" kwoty"}, Xml::Replaced},
       WindowExpectation{false, "Zapis do \"VAT-7(17)-2016-09-00.XML\""}},
      {"FiftyMBLineInRegister", "a single 50 MB line in the register",
       [](const fs::path& d) {
         LayInputs(d);
         LayTemplates(d);
         // Replaces only the register that LayInputs put there, so it has to come after that call;
         // the taxpayer file stays ordinary.
         WriteBytes(d / "VAT.7QM", "  1609S       A" + std::string(50 << 20, '7'));
         return true;
       },
       CliExpectation{kPreview,
                      0,
                      {"I Wczytany \"VAT.7QM\" kwoty", "I Zapis do \"VAT-7(17)-2016-09-00.XML\""},
                      Xml::Replaced},
       WindowExpectation{false, "Zapis do \"VAT-7(17)-2016-09-00.XML\""}},
      {"FilesOfCROnly", "files of CR only",
       [](const fs::path& d) {
         // 100,000 carriage returns without a line feed: the template is expected to count as 0
         // lines (wierszy).
         for (const char* name : {"Pod.7QM", "VAT-7-2016-09-00.7TD", "VAT.7QM", "VAT-7(17)-1.7TF"})
           WriteBytes(d / name, std::string(100000, '\r'));
         return true;
       },
       CliExpectation{kPreview, 0, {"I Wczytany \"VAT-7(17)-1.7TF\" 0 wierszy"}, Xml::Replaced},
       WindowExpectation{false, "Wczytany \"VAT-7(17)-1.7TF\" 0 wierszy"}},
      {"FilesOfLFOnly", "files of LF only",
       [](const fs::path& d) {
         // The counterpart with line feeds: the same number of bytes, but the template is expected
         // to count as 1 line, not 0 and not 100,000.
         for (const char* name : {"Pod.7QM", "VAT-7-2016-09-00.7TD", "VAT.7QM", "VAT-7(17)-1.7TF"})
           WriteBytes(d / name, std::string(100000, '\n'));
         return true;
       },
       CliExpectation{kPreview, 0, {"I Wczytany \"VAT-7-2016-09-00.7TD\" dane"}, Xml::Replaced},
       WindowExpectation{false, "Wczytany \"VAT-7(17)-1.7TF\" 1 wierszy"}},
      {"FilesOfCROnlyAndOfLFOnly", "files of CR only and of LF only",
       [](const fs::path& d) {
         // Mixes both kinds in one directory, so the two templates must give different counts in
         // the same run: 0 for the CR file and 1 for the LF file.
         WriteBytes(d / "Pod.7QM", std::string(100000, '\r'));
         WriteBytes(d / "VAT.7QM", std::string(100000, '\n'));
         WriteBytes(d / "VAT-7(17)-1.7TF", std::string(100000, '\r'));
         WriteBytes(d / "VAT-7(17)-2.7TF", std::string(100000, '\n'));
         return true;
       },
       CliExpectation{
           kPreview,
           0,
           {"I Wczytany \"VAT-7(17)-1.7TF\" 0 wierszy", "I Wczytany \"VAT-7(17)-2.7TF\" 1 wierszy"},
           Xml::Replaced},
       WindowExpectation{false, "Wczytany \"VAT-7(17)-1.7TF\" 0 wierszy"}},
      {"Byte26AtTheStartOfEveryFile", "byte 26 at the start of every file",
       [](const fs::path& d) {
         LayInputs(d);
         // The old content is read in full before WriteBytes is called, so the file can be
         // rewritten in place with the extra byte in front.
         for (const char* name : {"Pod.7QM", "VAT.7QM"}) WriteBytes(d / name, "\x1A" + ReadBytes(d / name));
         return true;
       },
       CliExpectation{
           kBuild, 0, {"I Wczytany \"Pod.7QM\" podmiot", "I Wczytany \"VAT.7QM\" kwoty"}, Xml::Replaced},
       WindowExpectation{false, "Brak VAT-7(*.7TF"}},
      {"Byte26AtTheStartOfTheRegister", "byte 26 at the start of the register",
       [](const fs::path& d) {
         LayInputs(d);
         LayTemplates(d);
         // Only the register gets the byte here. With the templates laid as well, the preview
         // command can be used instead of build.
         WriteBytes(d / "VAT.7QM", "\x1A" + ReadBytes(d / "VAT.7QM"));
         return true;
       },
       CliExpectation{kPreview,
                      0,
                      {"I Wczytany \"VAT.7QM\" kwoty", "I Zapis do \"VAT-7(17)-2016-09-00.XML\""},
                      Xml::Replaced},
       WindowExpectation{false, "Wczytany \"VAT.7QM\" wer"}},
      {"InputFileOpensButCannotBeRead", "an input file that opens but cannot be read",
       [](const fs::path& d) {
         LayInputs(d);
         // The link cannot be created while a file of that name exists. On Linux /proc/self/mem
         // opens for its own process, but reading from offset 0 fails with an input/output error
         // because nothing is mapped there. That gives a failure after a successful open, and the
         // expected message names it.
         fs::remove(d / "VAT.7QM");
         fs::create_symlink("/proc/self/mem", d / "VAT.7QM");
         return true;
       },
       CliExpectation{kBuild,
                      1,
                      {"E B\xC5\x82\xC4\x85"
                       "d odczytu pliku \"VAT.7QM\": b\xC5\x82\xC4\x85"
                       "d wej\xC5\x9B"
                       "cia/wyj\xC5\x9B"
                       "cia"},
                      Xml::Untouched},
       WindowExpectation{true, ""}},
      {"RegisterOpensButCannotBeRead",
       "a register that opens but cannot be read, beside templates and period data",
       [](const fs::path& d) {
         LayInputs(d);
         LayTemplates(d);
         WriteLines(d / "VAT-7-2016-09-00.7TD", {"  K20 = 1"});
         fs::remove(d / "VAT.7QM");
         std::error_code ec;
         // With the error code overload, a file system that refuses symbolic links makes the
         // preparation return false instead of throwing.
         fs::create_symlink("/proc/self/mem", d / "VAT.7QM", ec);
         return !ec;
       },
       CliExpectation{kPreview,
                      1,
                      {"E B\xC5\x82\xC4\x85"
                       "d odczytu pliku \"VAT.7QM\": b\xC5\x82\xC4\x85"
                       "d wej\xC5\x9B"
                       "cia/wyj\xC5\x9B"
                       "cia"},
                      Xml::Untouched},
       WindowExpectation{true, ""}},
      {"DirectoriesWhereInputFilesBelong", "a directory where an input file belongs",
       [](const fs::path& d) {
         // The expected messages say that the files are not there (Nie ma), so a directory under
         // an input's name has to be treated like a missing file.
         fs::create_directory(d / "Pod.7QM");
         fs::create_directory(d / "VAT.7QM");
         return true;
       },
       CliExpectation{kBuild, 0, {"E ! Nie ma \"Pod.7QM\"", "E ! Nie ma \"VAT.7QM\""}, Xml::Replaced},
       WindowExpectation{false, "! Nie ma \"VAT.7QM\""}},
      {"DirectoryWhereTheDeclarationBelongs", "a directory where the declaration belongs",
       [](const fs::path& d) {
         LayInputs(d);
         // remove does not throw when there is no such file, so this works whether or not a
         // declaration was there; create_directory needs the name free of a file.
         fs::remove(d / kHostileXml);
         fs::create_directory(d / kHostileXml);
         return true;
       },
       CliExpectation{kBuild, 1, {}, Xml::Untouched}, WindowExpectation{false, "Brak VAT-7(*.7TF"}},
      {"DirectoriesWhereInputsAndDeclarationBelong",
       "directories where the inputs and the declaration belong",
       [](const fs::path& d) {
         LayTemplates(d);
         // Templates and period data are present, so that what fails is down to the three
         // directories made below.
         WriteLines(d / "VAT-7-2016-09-00.7TD", {"  K20 = 1"});
         fs::create_directory(d / "Pod.7QM");
         fs::create_directory(d / "VAT.7QM");
         fs::remove(d / kHostileXml);
         fs::create_directory(d / kHostileXml);
         return true;
       },
       CliExpectation{kPreview, 1, {"E ! Nie ma \"Pod.7QM\"", "E ! Nie ma \"VAT.7QM\""}, Xml::Untouched},
       WindowExpectation{true, "! Nie ma \"Pod.7QM\""}},
      {"TenThousandPeriodDataFilesOver30Years", "10,000 matching period data files over 30 years",
       [](const fs::path& d) {
         LayInputs(d);
         // Accounts for the expected message that VAT.7QM is not there; the period files are the
         // only mass of data in this case.
         fs::remove(d / "VAT.7QM");
         for (int i = 0; i < 10000; ++i) {
           char name[64];
           // Year, month and day act as the digits of a counter, so no name repeats: 30 years
           // times 12 months use up 360 files before the day goes up. File 0 is VAT-7-2000-01-00
           // and file 9999 is VAT-7-2009-10-27.
           std::snprintf(name, sizeof name, "VAT-7-%04d-%02d-%02d.7TD", 2000 + i % 30, 1 + i / 30 % 12,
                         i / 360);
           WriteBytes(d / name, "  K20 = 1\r\n");
         }
         return true;
       },
       CliExpectation{"lists", 0, {"E ! Nie ma \"VAT.7QM\""}, Xml::Untouched},
       WindowExpectation{false, "! Nie ma \"VAT.7QM\""}},
      {"TenThousandPeriodDataFilesOver10Years",
       "10,000 matching period data files over 10 years, with templates",
       [](const fs::path& d) {
         LayInputs(d);
         LayTemplates(d);
         fs::remove(d / "VAT.7QM");
         for (int i = 0; i < 10000; ++i) {
           char name[64];
           // With 10 years the day goes up every 120 files and reaches 83, so many names match the
           // pattern without being calendar dates; file 9999 is VAT-7-2025-04-83. File 80 is
           // VAT-7-2016-09-00, the period that kPreview asks for.
           std::snprintf(name, sizeof name, "VAT-7-%04d-%02d-%02d.7TD", 2016 + i % 10, 1 + i / 10 % 12,
                         i / 120);
           WriteBytes(d / name, "  K20 = 1\r\n");
         }
         return true;
       },
       CliExpectation{
           kPreview, 0, {"E ! Nie ma \"VAT.7QM\"", "I Zapis do \"VAT-7(17)-2016-09-00.XML\""}, Xml::Replaced},
       WindowExpectation{false, "! Nie ma \"VAT.7QM\""}},
      {"WorkingDirectoryCannotBeWritten", "a working directory that cannot be written",
       [](const fs::path& d) {
         LayInputs(d);
         // Comes after LayInputs because no file can be added once the flag is set. Its result is
         // passed on, so a machine without the privilege reports the case as not set up.
         return MakeImmutable(d);
       },
       CliExpectation{kBuild, 1, {}, Xml::Untouched}, WindowExpectation{false, "Brak VAT-7(*.7TF"}},
      {"WorkingDirectoryWithTemplatesCannotBeWritten",
       "a working directory with templates that cannot be written",
       [](const fs::path& d) {
         LayInputs(d);
         LayTemplates(d);
         // Inputs and templates are complete, which leaves writing the declaration as the step
         // expected to fail, with the message for missing permission.
         return MakeImmutable(d);
       },
       CliExpectation{kPreview,
                      1,
                      {"E B\xC5\x82\xC4\x85"
                       "d zapisu pliku \"VAT-7(17)-2016-09-00.XML\": brak uprawnie\xC5\x84"},
                      Xml::Untouched},
       WindowExpectation{true, ""}},
      {"TemplateNumbersBeyond16Bits", "template lines with numbers beyond 16 bits",
       [](const fs::path& d) {
         LayInputs(d);
         // The values sit on and beyond the limits: 32768 and -32769 just miss the signed 16-bit
         // range, 65536 the unsigned one, 2147483647 and -2147483648 are the ends of 32 bits, and
         // 99999999999 exceeds them. All five lines are still expected to be counted, the ordinary
         // last one included.
         WriteLines(d / "VAT-7(17)-1.7TF",
                    {"K 70000 -70000 99999 -99999 FFE0C0", "C 2147483647 -2147483648 40000 65536 .NIP.",
                     "L 99999999999 1 1 1 ignored", "G -32769 32768 -1 1 x", "C 10 20 10 100 tekst"});
         return true;
       },
       CliExpectation{kPreview, 0, {"I Wczytany \"VAT-7(17)-1.7TF\" 5 wierszy"}, Xml::Replaced},
       WindowExpectation{false, "Wczytany \"VAT-7(17)-1.7TF\" 5 wierszy"}},
      {"TemplateOf500Boxes", "a template of 500 boxes",
       [](const fs::path& d) {
         LayInputs(d);
         std::vector<std::string> lines;
         // The first two numbers run from 0 5 to 499 504, so no two lines are the same and each
         // span overlaps its neighbours.
         for (int i = 0; i < 500; ++i)
           lines.push_back("K " + std::to_string(i) + " " + std::to_string(i + 5) + " 0 390 C0E0FF");
         WriteLines(d / "VAT-7(17)-1.7TF", lines);
         return true;
       },
       CliExpectation{kPreview, 0, {"I Wczytany \"VAT-7(17)-1.7TF\" 500 wierszy"}, Xml::Replaced},
       WindowExpectation{false, "Wczytany \"VAT-7(17)-1.7TF\" 500 wierszy"}},
      {"TemplatesBeyond16BitsAndOf500Boxes", "templates with numbers beyond 16 bits and of 500 boxes",
       [](const fs::path& d) {
         LayInputs(d);
         // Puts both troubles into one run, one template each: three lines with extreme numbers
         // here and 500 boxes in the second file. The counts 3 and 500 are expected separately, so
         // neither template may disturb the reading of the other.
         WriteLines(d / "VAT-7(17)-1.7TF",
                    {"K 70000 -70000 99999 -99999 FFE0C0", "C 2147483647 -2147483648 40000 65536 .NIP.",
                     "G -32769 32768 -1 1 x"});
         std::vector<std::string> boxes;
         for (int i = 0; i < 500; ++i)
           boxes.push_back("K " + std::to_string(i) + " " + std::to_string(i + 5) + " 0 390 C0E0FF");
         WriteLines(d / "VAT-7(17)-2.7TF", boxes);
         return true;
       },
       CliExpectation{
           kPreview,
           0,
           {"I Wczytany \"VAT-7(17)-1.7TF\" 3 wierszy", "I Wczytany \"VAT-7(17)-2.7TF\" 500 wierszy"},
           Xml::Replaced},
       WindowExpectation{false, "Wczytany \"VAT-7(17)-2.7TF\" 500 wierszy"}},
  };
}

}  // namespace vat7::test
