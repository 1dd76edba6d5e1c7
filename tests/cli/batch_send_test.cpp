// The real vat7-cli batch --send on a small office of generated clients against the local
// stand-in of the gateway: every row's filing columns (table and CSV) as the stand-in's
// log says the gateway answered, the exit status, wrong usage, a key that cannot be used,
// a run killed at random points and started again until it ends: each declaration
// filed once, a repeated request always with the same bytes, every record whole; and
// --upo-pdf, the page of each accepted receipt beside its declaration. The
// password is searched for afterwards in every file and every line the program printed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch_csv.h"
#include "demo.h"
#include "filing/record.h"
#include "fixture.h"
#include "gateway_standin.h"
#include "host_shell.h"
#include "launcher.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDate = "14-01-2017";
constexpr std::size_t kFilingColumn = 11;  // "wysyłka", then "UPO"
constexpr std::size_t kUpoColumn = 12;

struct CliRun {
  int status = -1;
  std::string out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The reference number a receipt of the filing refId names: the original's for a duplicate
// (the gateway hands out the original's receipt).
std::string ReceiptRefId(const std::vector<test::StandinRequest>& all, const std::string& refId) {
  for (const auto& r : all)
    if (r.refId == refId && r.operation.starts_with("send"))
      return r.duplicateOf.empty() ? refId : r.duplicateOf;
  return refId;
}

// The stand-in's requests of one document (by the reference number it got).
std::vector<test::StandinRequest> RequestsOf(const std::vector<test::StandinRequest>& all,
                                             const std::string& refId) {
  std::vector<test::StandinRequest> of;
  for (const auto& r : all)
    if (r.refId == refId) of.push_back(r);
  return of;
}

class BatchSend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new test::GatewayStandin({true, "301"}); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }

  void TearDown() override {
    for (const std::string& secret : {standin_->Pkcs12Password(), standin_->Pin()}) {
      for (const auto& entry : fs::recursive_directory_iterator(scratch_.path()))
        if (entry.is_regular_file()) EXPECT_FALSE(Has(test::ReadBytes(entry.path()), secret)) << entry.path();
      EXPECT_FALSE(Has(printed_, secret));
    }
  }

  // A client folder: the demo's, its taxpayer's NIP ending in lastDigit (the stand-in's
  // mixed scenario answers by it), one more sale of the month so that no two clients'
  // declarations are alike.
  void AddClient(int lastDigit, std::string name = {}) {
    const std::size_t n = clients_.size();
    if (name.empty()) name = "klient " + std::to_string(n + 10);
    const fs::path dir = office_ / name;
    fs::create_directories(dir);
    test::CopyDemo(dir);
    test::WriteLines(
        dir / "Pod.7QM",
        {"  NIP = 725180" + std::to_string(1000 + n % 1000).substr(1) + std::to_string(lastDigit),
         "  Naz = KOWALSKA", "  PIm = ANNA", "  DUr = 12-05-1978", "  KUS = 1228", "  oTe = 18 264 51 37"});
    const std::string sale =
        "  1612S       A       1." + std::to_string(1000 + ++salesLaid_).substr(1) + ",00         23,00\r\n";
    test::WriteBytes(dir / "VAT.7QM", sale + test::ReadBytes(dir / "VAT.7QM"));
    clients_.push_back(name);
  }

  std::vector<std::string> Args(std::vector<std::string> options) const {
    std::vector<std::string> args = {"--dir", office_.string(), "--date", kDate, "batch", "2016", "12"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), clients_.begin(), clients_.end());
    return args;
  }
  std::vector<std::string> Send(const std::string& scenario, std::vector<std::string> more = {}) const {
    std::vector<std::string> options = {"--send",
                                        "--pkcs12",
                                        standin_->Pkcs12().string(),
                                        "--gateway",
                                        standin_->Url(scenario),
                                        "--ca",
                                        standin_->Ca().string()};
    options.insert(options.end(), more.begin(), more.end());
    return options;
  }

  // The sends the stand-in received since the request before (its index), each checked:
  // a signed document that passed every check.
  std::size_t SignedSendsSince(std::size_t before) const {
    const std::vector<test::StandinRequest> now = standin_->Requests();
    std::size_t signedSends = 0;
    for (std::size_t i = before; i < now.size(); ++i)
      if (now[i].operation == "sendDocument") {
        ++signedSends;
        EXPECT_EQ(now[i].kind, "signed");
        EXPECT_TRUE(now[i].errors.empty()) << now[i].errors.front();
      }
    return signedSends;
  }

  // vat7-cli with args, input as its standard input (a pipe, then closed), env
  // ("NAME=value") set for it.
  CliRun Cli(const std::vector<std::string>& args, const std::string& input,
             const std::vector<std::string>& env = {}) {
    test::Launch launch;
    launch.args = args;
    launch.input = input;
    launch.env = env;
    test::Process process(launch);
    if (!process.InputWritten()) ADD_FAILURE() << "no input written";
    const test::Finished finished = process.Wait();
    const CliRun run{finished.status, finished.out, finished.err};
    printed_ += run.out + run.err;
    return run;
  }
  std::string Password() const { return standin_->Pkcs12Password() + "\n"; }

  // The client's filing record, checked to be whole: it reads back to the same bytes.
  FilingRecord RecordOf(std::size_t client, const std::string& xml) const {
    const std::string text = test::ReadBytes(office_ / clients_[client] / RecordFileName(xml));
    const FilingRecord record = ParseRecord(text);
    EXPECT_EQ(FormatRecord(record), text) << clients_[client];
    return record;
  }

  static test::GatewayStandin* standin_;
  test::TempDir scratch_;
  fs::path office_ = scratch_.path() / "Biuro rachunkowe";
  std::vector<std::string> clients_;
  int salesLaid_ = 0;
  std::string printed_;
};

test::GatewayStandin* BatchSend::standin_ = nullptr;

// What the row's "wysyłka" column says of the gateway's last status.
std::string FilingTextOf(int status) {
  if (status == 200) return "przyjęta (200)";
  if (status >= 400) return "odrzucona (" + std::to_string(status) + ")";
  return "wysłana, czeka na UPO (" + std::to_string(status) + ")";
}

TEST_F(BatchSend, EachRowShowsWhatTheGatewayAnsweredAndTheExitStatusSumsThemUp) {
  const struct {
    std::vector<int> lastDigits;  // the mixed scenario's outcome of each client
    int status;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1},  // rejected ones among them
      {{2, 5}, 3},                          // none failed, one still being processed
  };
  for (const auto& c : cases) {
    clients_.clear();
    for (int digit : c.lastDigits) AddClient(digit);
    const std::size_t before = standin_->Requests().size();
    const CliRun run =
        Cli(Args(Send("mixed", {"--wait", "6", "--csv", "month.csv", "--jobs", "2"})), Password());
    EXPECT_EQ(run.status, c.status) << run.err;
    // A history line per row brought up to date, each naming the row's folder.
    std::set<std::string> named;
    for (std::size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = run.err.substr(at, end - at);
      EXPECT_TRUE(line.starts_with("I ") || line.starts_with("E ")) << line;
      named.insert(line.substr(2, line.find(": ") - 2));
    }
    EXPECT_EQ(named, std::set<std::string>(clients_.begin(), clients_.end()));

    const std::vector<std::vector<std::string>> records =
        test::CsvRecords(test::ReadBytes(office_ / "month.csv"));
    ASSERT_EQ(records.size(), clients_.size() + 1);
    EXPECT_EQ(records[0][kFilingColumn], "wysyłka");
    EXPECT_EQ(records[0][kUpoColumn], "UPO");
    std::vector<test::StandinRequest> all = standin_->Requests();
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(before));
    std::set<std::string> outcomes;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      SCOPED_TRACE(clients_[i]);
      const std::vector<std::string>& row = records[i + 1];
      ASSERT_EQ(row.size(), 13u);
      ASSERT_EQ(row[10], "gotowa");
      const FilingRecord record = RecordOf(i, row[9]);
      const std::vector<test::StandinRequest> asked = RequestsOf(all, record.refId);
      ASSERT_FALSE(record.refId.empty() || asked.empty());
      // The gateway's last word on the document is the row's.
      int last = 0;
      for (const auto& r : asked)
        if (r.answered && r.status != 0) last = r.status;
      EXPECT_TRUE(row[kFilingColumn].starts_with(FilingTextOf(last))) << row[kFilingColumn];
      EXPECT_TRUE(row[kUpoColumn].starts_with(record.refId)) << row[kUpoColumn];
      const fs::path upo = office_ / clients_[i] / UpoFileName(row[9]);
      EXPECT_EQ(fs::exists(upo), last == 200);
      if (last == 200) {
        EXPECT_TRUE(Has(test::ReadBytes(upo), ReceiptRefId(all, record.refId)));
      }
      outcomes.insert(asked.front().mixed);
      // The table shows the same texts.
      const std::size_t line = run.out.find("\n" + clients_[i] + " ");
      ASSERT_NE(line, std::string::npos) << run.out;
      const std::string tableLine = run.out.substr(line + 1, run.out.find('\n', line + 1) - line - 1);
      EXPECT_TRUE(Has(tableLine, row[kFilingColumn]) && Has(tableLine, row[kUpoColumn])) << tableLine;
    }
    if (c.status == 1) {
      EXPECT_EQ(outcomes, (std::set<std::string>{"s412", "endless", "cut", "resend101", "ok"}));
    }
  }
}

TEST_F(BatchSend, WrongUsageExitsTwoAndSendsNothing) {
  AddClient(5);
  const std::string p12 = standin_->Pkcs12().string();
  const std::string url = standin_->Url("ok");
  const struct {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"--send", "--authorization"}, "never with authorization data"},
      {{"--send", "--pkcs12", p12, "--slot", "1"}, "--slot goes with --pkcs11"},
      {{"--send", "--gateway", url}, "give exactly one of --pkcs12, --pkcs11"},
      {{"--pkcs12", p12, "--gateway", url}, "--pkcs12 goes with --send"},
      {{"--send", "--pkcs12", p12, "--pkcs11", "/nowhere/p11.so"}, "give exactly one of --pkcs12, --pkcs11"},
  };
  const std::size_t before = standin_->Requests().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const CliRun run = Cli(Args(c.options), Password());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Has(run.err, c.message)) << run.err;
    EXPECT_TRUE(Has(run.err, "usage:")) << run.err;
  }
  EXPECT_EQ(standin_->Requests().size(), before);
  EXPECT_FALSE(fs::exists(office_ / clients_[0] / "VAT-7(17)-2016-12-00.XML"));
}

// A wrong password on standard input that is no terminal, or an expired certificate: said
// once, and the run ends before anything is prepared or sent.
TEST_F(BatchSend, AKeyThatCannotBeUsedEndsTheRunBeforeAnythingIsSent) {
  AddClient(5);
  const struct {
    fs::path key;
    std::string input;
  } cases[] = {
      {standin_->Pkcs12(), "not-the-password\n" + Password()},
      {standin_->ExpiredPkcs12(), Password()},
  };
  const std::size_t before = standin_->Requests().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.filename().string());
    const CliRun run = Cli(Args({"--send", "--pkcs12", c.key.string(), "--gateway", standin_->Url("ok"),
                                 "--ca", standin_->Ca().string()}),
                           c.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("E ! ")) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "said once: " << run.err;
  }
  EXPECT_EQ(standin_->Requests().size(), before);
  for (const auto& entry : fs::directory_iterator(office_ / clients_[0]))
    EXPECT_FALSE(entry.path().extension() == ".XML") << entry.path();
}

// The office's key on a token (SoftHSM2 through its PKCS#11 module), its PIN read once.
TEST_F(BatchSend, AKeyOnATokenSignsEveryDeclaration) {
  for (int digit : {5, 6}) AddClient(digit);
  const std::size_t before = standin_->Requests().size();
  const CliRun run = Cli(Args({"--send", "--pkcs11", standin_->Pkcs11Module().string(), "--gateway",
                               standin_->Url("ok"), "--ca", standin_->Ca().string()}),
                         standin_->Pin() + "\n", {"SOFTHSM2_CONF=" + standin_->SoftHsm2Conf().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SignedSendsSince(before), 2u);
  for (const std::string& client : clients_)
    EXPECT_TRUE(fs::exists(office_ / client / UpoFileName("VAT-7(17)-2016-12-00.XML"))) << client;
}

// The office's certificate named by a prefix of its thumbprint (as vat7-cli certificates
// shows it): found on the stand-in's token (its module registered with p11-kit by a user
// configuration under a HOME of the test's own, or for root by the softhsm2 package), its
// PIN read once. A prefix no certificate has ends the run before anything is sent.
TEST_F(BatchSend, ACertificateChosenByItsThumbprintSignsEveryDeclaration) {
  for (int digit : {5, 6}) AddClient(digit);
  const fs::path home = scratch_.path() / "home";
  fs::create_directories(home / ".config" / "pkcs11" / "modules");
  test::WriteBytes(home / ".config" / "pkcs11" / "modules" / "vat7-standin.module",
                   "module: " + standin_->Pkcs11Module().string() + "\n");
  // The started program takes one variable of its own; HOME it inherits for the while.
  const std::string env = "SOFTHSM2_CONF=" + standin_->SoftHsm2Conf().string();
  const char* oldHome = std::getenv("HOME");
  const std::string kept = oldHome != nullptr ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  const fs::path fingerprint = scratch_.path() / "fingerprint";
  ASSERT_EQ(std::system(("openssl x509 -noout -fingerprint -sha1 -in '" +
                         standin_->SignerCertificate().string() + "' >'" + fingerprint.string() + "'")
                            .c_str()),
            0);
  std::string thumbprint = test::ReadBytes(fingerprint);
  thumbprint = thumbprint.substr(thumbprint.find('=') + 1);
  std::erase(thumbprint, ':');
  const std::size_t before = standin_->Requests().size();
  const CliRun none = Cli(Args({"--send", "--certificate", "0000000000", "--gateway", standin_->Url("ok"),
                                "--ca", standin_->Ca().string()}),
                          standin_->Pin() + "\n", {env});
  EXPECT_EQ(none.status, 1) << none.err;
  EXPECT_TRUE(Has(none.err, "0000000000")) << none.err;
  EXPECT_EQ(standin_->Requests().size(), before);
  const CliRun run = Cli(Args({"--send", "--certificate", thumbprint.substr(0, 12), "--gateway",
                               standin_->Url("ok"), "--ca", standin_->Ca().string()}),
                         standin_->Pin() + "\n", {env});
  if (oldHome != nullptr)
    setenv("HOME", kept.c_str(), 1);
  else
    unsetenv("HOME");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SignedSendsSince(before), 2u);
}

// At a terminal (script(1) records it) a wrong password is asked once more, never twice:
// right the second time, the run files; wrong again, it ends before anything is sent.
// The typed password shows nowhere.
TEST_F(BatchSend, AtATerminalAWrongPasswordIsAskedOnceMore) {
  AddClient(5);
  const struct {
    std::string second;
    int status;
    std::size_t sends;
  } cases[] = {{standin_->Pkcs12Password(), 0, 1}, {"still-not-it", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::size_t before = standin_->Requests().size();
    // Each answer typed only once its prompt stands there, as a person types.
    const test::Finished run = test::AtTerminal(Args(Send("ok")), "Hasło pliku", {"wrong-one", c.second});
    const std::string shown = run.out + run.err;
    printed_ += shown;
    EXPECT_EQ(run.status, c.status) << shown;
    const std::vector<test::StandinRequest> now = standin_->Requests();
    std::size_t sends = 0;
    for (std::size_t i = before; i < now.size(); ++i) sends += now[i].operation == "sendDocument";
    EXPECT_EQ(sends, c.sends) << shown;
    std::size_t asked = 0;
    for (std::size_t at = shown.find("Hasło pliku"); at != std::string::npos;
         at = shown.find("Hasło pliku", at + 1))
      ++asked;
    EXPECT_EQ(asked, 2u) << shown;
    EXPECT_FALSE(Has(shown, "wrong-one") || Has(shown, c.second)) << shown;
    fs::remove(office_ / clients_[0] / RecordFileName("VAT-7(17)-2016-12-00.XML"));
  }
}

// A gateway that cannot be reached stops the run: said once, on the row that met it first,
// and the table still comes.
TEST_F(BatchSend, AGatewayOutOfReachStopsTheRunAndNamesTheCause) {
  for (int digit : {5, 6, 7}) AddClient(digit);
  const CliRun run = Cli(Args({"--send", "--pkcs12", standin_->Pkcs12().string(), "--gateway",
                               "https://127.0.0.1:1/ok/uslugi/dokumenty", "--csv", "month.csv"}),
                         Password());
  EXPECT_EQ(run.status, 1);
  std::set<std::string> rowsTold;
  std::size_t lines = 0;
  for (std::size_t at = 0, end; (end = run.err.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = run.err.substr(at, end - at);
    if (!Has(line, "odmówiła połączenia")) continue;
    ++lines;
    EXPECT_TRUE(line.starts_with("E klient ")) << line;
    rowsTold.insert(line.substr(2, line.find(": ") - 2));
  }
  EXPECT_EQ(lines, 1u) << "the cause all rows share is said once\n" << run.err;
  EXPECT_EQ(rowsTold.size(), lines) << run.err;
  const auto rows = test::CsvRecords(test::ReadBytes(office_ / "month.csv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(Has(run.out, rows[1][0])) << run.out;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][10], "gotowa");
    EXPECT_NE(rows[i][kFilingColumn], "przyjęta (200)");
  }
}

// The run killed (SIGKILL) at seeded random points, mostly while it files, then started
// again until it ends well: no declaration was ever sent with other bytes than the one
// filed, each has one accepted filing with its receipt, every record is whole and no
// temporary or pending file is left.
TEST_F(BatchSend, KilledAtAnyPointAndStartedAgainFilesEachDeclarationOnceWithTheSameBytes) {
  constexpr int kClients = 30;
  for (int i = 0; i < kClients; ++i) AddClient(5 + i % 5);
  const std::size_t before = standin_->Requests().size();
  std::mt19937 random(20170114);
  int killedFiling = 0;  // rounds killed while their requests went out
  for (int round = 0; round < 6; ++round) {
    const std::size_t asked = standin_->Requests().size();
    test::Launch launch;
    launch.args = Args(Send("delay100"));
    launch.input = Password();
    test::Process cli(launch);
    ASSERT_TRUE(cli.Started());
    if (!cli.InputWritten()) ADD_FAILURE() << "no input written";
    // The first round dies while it prepares or opens the key; the others once the
    // filing is under way, at a random point of it.
    if (round > 0) {
      for (int wait = 0; wait < 2000 && standin_->Requests().size() == asked && !cli.Ended(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 600)(random)));
    cli.Kill();
    const test::Finished finished = cli.Wait();
    const bool killed = finished.status == -1;
    killedFiling += killed && standin_->Requests().size() > asked;
    printed_ += finished.out + finished.err;
  }
  EXPECT_GE(killedFiling, 3) << "the kills land while the run files";
  CliRun last;
  for (int again = 0; again < 5 && last.status != 0; ++again) last = Cli(Args(Send("delay100")), Password());
  ASSERT_EQ(last.status, 0) << last.err;

  std::vector<test::StandinRequest> all = standin_->Requests();
  all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(before));
  std::map<std::string, std::string> documentOf;  // refId -> sha256 of the document sent
  for (const auto& r : all)
    if (r.operation == "sendDocument" && !r.refId.empty()) documentOf[r.refId] = r.sha256;
  std::set<std::string> filed;  // the document of each client's filing
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(clients_[i]);
    const std::string xml = "VAT-7(17)-2016-12-00.XML";
    const FilingRecord record = RecordOf(static_cast<std::size_t>(i), xml);
    EXPECT_EQ(record.status, 200);
    ASSERT_EQ(documentOf.count(record.refId), 1u);
    filed.insert(documentOf[record.refId]);
    EXPECT_TRUE(
        Has(test::ReadBytes(office_ / clients_[i] / UpoFileName(xml)), ReceiptRefId(all, record.refId)));
    for (const auto& entry : fs::directory_iterator(office_ / clients_[i])) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.ends_with("-DOKUMENT.XML")) << name;
      // A kill in the middle of replacing a file leaves its temporary file, which a
      // rebuild removes once it is an hour old: made so old here, it must go below.
      if (name.ends_with(".tmp")) {
        EXPECT_TRUE(name.starts_with("~vat7-") && name.size() == 18) << name;
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(2));
      }
    }
  }
  EXPECT_EQ(filed.size(), static_cast<std::size_t>(kClients)) << "one document per client";
  // Every request that carried a document carried the one its client has on file.
  for (const auto& r : all)
    if (r.operation == "sendDocument") EXPECT_EQ(filed.count(r.sha256), 1u) << r.refId;

  // The month prepared once more: nothing is sent, every row shows its receipt, and no
  // temporary file is left.
  const std::size_t sent = standin_->Requests().size();
  const CliRun shown = Cli(Args({"--csv", "month.csv"}), "");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(standin_->Requests().size(), sent);
  const auto rows = test::CsvRecords(test::ReadBytes(office_ / "month.csv"));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kClients) + 1);
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_EQ(rows[i][kFilingColumn], "przyjęta (200)") << rows[i][0];
  for (const auto& entry : fs::recursive_directory_iterator(office_))
    EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

// --upo-pdf after the filing: the page of each accepted receipt beside its declaration,
// the rows without one named in one message and skipped; run again without --send it
// writes the same pages without asking the gateway anything.
TEST_F(BatchSend, UpoPdfWritesThePageOfEachAcceptedReceiptAndNamesTheRest) {
#ifndef VAT7_CLI_DRAWS
  GTEST_SKIP() << "vat7-cli of this build draws no pages (built without Qt)";
#endif
  for (const int digit : {5, 0, 6}) AddClient(digit);  // 0: rejected
  const std::string xml = "VAT-7(17)-2016-12-00.XML";
  const CliRun run = Cli(Args(Send("mixed", {"--wait", "6", "--upo-pdf"})), Password());
  EXPECT_EQ(run.status, 1) << run.err;  // one rejected
  EXPECT_TRUE(Has(run.err, "I UPO do PDF: zapisano 2 plików")) << run.err;
  EXPECT_TRUE(Has(run.err, "E ! UPO do PDF pominięte, bez przyjętego UPO: " + clients_[1] + " (")) << run.err;
  EXPECT_TRUE(Has(run.err, "bramka odrzuciła dokument (status 412)")) << run.err;
  EXPECT_FALSE(fs::exists(office_ / clients_[1] / UpoPdfFileName(xml)));
  for (const std::size_t i : {0u, 2u}) {
    SCOPED_TRACE(clients_[i]);
    const fs::path pdf = office_ / clients_[i] / UpoPdfFileName(xml);
    ASSERT_TRUE(fs::exists(pdf));
    std::string text;
    ASSERT_EQ(test::RunHostShell("pdftotext -enc UTF-8 '" + test::HostPath(pdf) + "' -", text), 0);
    const FilingRecord record = RecordOf(i, xml);
    EXPECT_TRUE(Has(text, record.refId)) << text;
    EXPECT_TRUE(Has(text, "ANNA KOWALSKA")) << text;
    EXPECT_TRUE(Has(text, "12.2016")) << text;
    EXPECT_TRUE(Has(text, "Urzędowe Poświadczenie Odbioru")) << text;
    fs::remove(pdf);
  }

  const std::size_t before = standin_->Requests().size();
  const CliRun again = Cli(Args({"--upo-pdf"}), "");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(standin_->Requests().size(), before);
  for (const std::size_t i : {0u, 2u}) EXPECT_TRUE(fs::exists(office_ / clients_[i] / UpoPdfFileName(xml)));
  EXPECT_TRUE(Has(again.err, "I UPO do PDF: zapisano 2 plików")) << again.err;
  EXPECT_FALSE(fs::exists(office_ / clients_[1] / UpoPdfFileName(xml)));
}

// A client's folder is named in the page step's messages as it is named on the disk,
// Polish letters included.
TEST_F(BatchSend, UpoPdfNamesAFolderWithPolishLettersAsItIs) {
#ifndef VAT7_CLI_DRAWS
  GTEST_SKIP() << "vat7-cli of this build draws no pages (built without Qt)";
#endif
  AddClient(5);
  AddClient(0, "klient łódź");  // rejected
  const CliRun run = Cli(Args(Send("mixed", {"--wait", "6", "--upo-pdf"})), Password());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Has(run.err, "I UPO do PDF: zapisano 1 plików")) << run.err;
  EXPECT_TRUE(Has(run.err, "E ! UPO do PDF pominięte, bez przyjętego UPO: klient łódź (")) << run.err;
}

}  // namespace
}  // namespace vat7
