// vat7-cli send and upo in the test process, where no gateway is needed: wrong usage,
// the declarations that are never sent, and a declaration never sent asked for its
// receipt. (Sending against the local stand-in of the gateway: filing_e2e_test.)

#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/filing_commands.h"
#include "fixture.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

const std::vector<cli::Command> kCommands = {{"send", &cli::SendArgs(), cli::SendCommand},
                                             {"upo", &cli::UpoArgs(), cli::UpoCommand}};
// Nothing listens there: a command that got as far as the network says so.
const std::string kNowhere = "https://127.0.0.1:1/uslugi/dokumenty";

void WriteInputs(const fs::path& dir, std::string_view taxOffice) {
  test::WriteLines(dir / "Pod.7QM",
                   {"  NIP = 111-222-33-44", "  PIm = Józef", "  Naz = Nowak", "  DUr = 09-03-1970",
                    std::string("  KUS = ") + std::string(taxOffice), "  oTe = 600"});
  test::WriteLines(dir / "VAT-7-2016-09-00.7TD", {"  K19 = 1000", "  K20 = 230"});
}

struct FilingRun {
  int status;
  std::string out, err;
};

// Standard input (file descriptor 0, which the secret is read from byte by byte) is a
// pipe holding text while it lives.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& text) {
    int ends[2];
#ifdef _WIN32
    _pipe(ends, 65536, _O_BINARY);
    _write(ends[1], text.data(), static_cast<unsigned>(text.size()));
    _close(ends[1]);
    saved_ = _dup(0);
    _dup2(ends[0], 0);
    _close(ends[0]);
#else
    if (pipe(ends) != 0) throw std::runtime_error("pipe");
    if (write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("write");
    close(ends[1]);
    saved_ = dup(0);
    dup2(ends[0], 0);
    close(ends[0]);
#endif
  }
  ~StdinFrom() {
#ifdef _WIN32
    _dup2(saved_, 0);
    _close(saved_);
#else
    dup2(saved_, 0);
    close(saved_);
#endif
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_ = -1;
};

// Runs the command with stdin holding the line of a secret.
FilingRun RunFiling(const fs::path& dir, std::vector<std::string> args,
                    const std::string& stdinText = "4321,09\n") {
  args.insert(args.begin(), {"--dir", dir.string(), "--date", "14-10-2016"});
  const StdinFrom in(stdinText);
  std::ostringstream out, err;
  const int status = cli::Run(args, out, err, kCommands);
  return {status, out.str(), err.str()};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(FilingCommands, WrongUsageIsStatus2) {
  const std::vector<std::string> cases[] = {
      {"send", "2016", "09", "00", "17"},
      {"send", "2016", "09", "00", "17", "--authorization", "--pkcs12", "a.p12"},
      {"send", "2016", "09", "00", "17", "--pkcs12", "a.p12", "--slot", "3"},
      {"send", "2016", "09", "00", "17", "--pkcs11", "m.so", "--slot", "x"},
      {"send", "2016", "09", "00", "17", "--authorization", "--wait"},
      {"send", "2016", "09", "00", "17", "--authorization", "--amount", "100"},
      {"upo", "2016", "09", "00", "17", "--again"},
      {"upo", "2016", "09", "00", "17", "--authorization"},
      {"upo", "2016", "09"},
      {"upo", "2016", "09", "00", "17", "--pdf"},
      // A program without the drawing's Qt adapters cannot draw the receipt.
      {"upo", "2016", "09", "00", "17", "--pdf", "upo.pdf"},
  };
  test::TempDir dir;
  for (const auto& args : cases) {
    const FilingRun run = RunFiling(dir.path(), args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_TRUE(Has(run.err, "usage:")) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(FilingCommands, SendsNothingTheSchemaRejectsOrNoFileHolds) {
  const struct {
    const char* taxOffice;
    const char* version;
    std::string why;  // UTF-8, part of the last error
  } cases[] = {
      {"9999", "17", "Nic nie wysłano: VAT-7(17)-2016-09-00.XML niezgodny ze schematem"},
      {"1471", "18", "Nic nie wysłano: deklaracja nie została zapisana"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    WriteInputs(dir.path(), c.taxOffice);
    const FilingRun run = RunFiling(
        dir.path(), {"send", "2016", "09", "00", c.version, "--gateway", kNowhere, "--authorization"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Has(run.err, "E ! " + c.why)) << run.err;
    EXPECT_FALSE(Has(run.err, "odmówiła")) << run.err;
    EXPECT_EQ(run.out, "");
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_FALSE(Has(entry.path().filename().string(), "WYSYLKA")) << entry.path();
  }
}

TEST(FilingCommands, ADeclarationTheSchemaAcceptsGoesToTheGateway) {
  // Variant 17 matching the schema, and variant 16 that no shipped schema checks: both
  // reach the network (here: nothing listens), and nothing is recorded as sent.
  for (const char* version : {"17", "16"}) {
    test::TempDir dir;
    WriteInputs(dir.path(), "1471");
    const FilingRun run = RunFiling(
        dir.path(), {"send", "2016", "09", "00", version, "--gateway", kNowhere, "--authorization"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Has(run.err, "E ! Bramka 127.0.0.1:1 odmówiła połączenia")) << run.err;
    EXPECT_FALSE(Has(run.err + run.out, "4321")) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / ("VAT-7(" + std::string(version) + ")-2016-09-00-WYSYLKA.TXT")));
  }
}

TEST(FilingCommands, TheReceiptOfADeclarationNeverSentIsAnError) {
  test::TempDir dir;
  WriteInputs(dir.path(), "1471");
  const FilingRun run = RunFiling(dir.path(), {"upo", "2016", "09", "00", "17", "--gateway", kNowhere});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, "nie była wysłana")) << run.err;
  // upo rebuilds nothing.
  EXPECT_FALSE(fs::exists(dir.path() / "VAT-7(17)-2016-09-00.XML"));
}

TEST(FilingCommands, TheTestGatewayIsASettingNamedInTheError) {
#ifdef _WIN32
  _putenv("VAT7_TEST_GATEWAY=");
#else
  unsetenv("VAT7_TEST_GATEWAY");
#endif
  test::TempDir dir;
  WriteInputs(dir.path(), "1471");
  const FilingRun run =
      RunFiling(dir.path(), {"send", "2016", "09", "00", "17", "--gateway", "test", "--authorization"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, "VAT7_TEST_GATEWAY")) << run.err;
}

TEST(FilingCommands, TheProxyIsChosenByAddressOrNoneAndNeverWithAPassword) {
  const struct {
    std::vector<std::string> args;
    std::string words;  // UTF-8, part of the error
    bool rebuilt;       // got as far as the network
  } cases[] = {
      {{"send", "2016", "09", "00", "17", "--proxy", "http://jan:tajne@proxy.biuro:3128", "--authorization"},
       "zmiennej środowiskowej https_proxy",
       false},
      {{"upo", "2016", "09", "00", "17", "--proxy", "socks5://proxy.biuro:1080"},
       "Nieprawidłowy serwer proxy",
       false},
      {{"send", "2016", "09", "00", "17", "--gateway", kNowhere, "--proxy", "http://127.0.0.1:1",
        "--authorization"},
       "Nie można połączyć się z serwerem proxy http://127.0.0.1:1",
       true},
      {{"send", "2016", "09", "00", "17", "--gateway", kNowhere, "--proxy", "none", "--authorization"},
       "Bramka 127.0.0.1:1 odmówiła połączenia",
       true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    WriteInputs(dir.path(), "1471");
    const FilingRun run = RunFiling(dir.path(), c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Has(run.err, c.words)) << run.err;
    EXPECT_FALSE(Has(run.err + run.out, "tajne")) << run.err;
    EXPECT_EQ(fs::exists(dir.path() / "VAT-7(17)-2016-09-00.XML"), c.rebuilt) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "VAT-7(17)-2016-09-00-WYSYLKA.TXT"));
  }
}

}  // namespace
}  // namespace vat7
