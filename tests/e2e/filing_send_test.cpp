// The real vat7-cli sending the demo's declaration to the local stand-in of the gateway,
// which checks every request as the gateway does (the envelope, the form schema, the
// authorization data against the declaration, the signature with xmlsec1). Every
// scenario: the outcome, the exit status, the one line of standard output, the files
// left beside the declaration, and never the amount, the password or the PIN in a file of
// the working directory or in a line the program printed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo.h"
#include "filing/filing.h"
#include "filing/upo.h"
#include "fixture.h"
#include "gateway_standin.h"
#include "host_shell.h"
#include "launcher.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

const std::string kXml = "VAT-7(17)-2016-12-00.XML";
const std::string kUpo = "VAT-7(17)-2016-12-00-UPO.XML";
const std::string kRecord = "VAT-7(17)-2016-12-00-WYSYLKA.TXT";
const std::string kAmount = "48213,57";

struct CliRun {
  int status = -1;
  std::string out, err;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// vat7-cli with args after "--dir DIR --date 14-01-2017", secret and a line feed as its
// standard input.
test::Launch CliIn(const fs::path& dir, const std::vector<std::string>& args, const std::string& secret) {
  test::Launch launch;
  launch.args = {"--dir", dir.string(), "--date", "14-01-2017"};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  launch.input = secret + "\n";
  return launch;
}

// Variables ("NAME=value") as assignments before a command of /bin/sh.
std::string ShellAssignments(const std::vector<std::string>& env) {
  std::string words;
  for (const std::string& variable : env) {
    const std::size_t is = variable.find('=');
    words += variable.substr(0, is + 1) + test::ShellQuoted(variable.substr(is + 1)) + " ";
  }
  return words;
}

class FilingSend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new test::GatewayStandin({true, "301"}); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }
  void SetUp() override {
    dir_ = scratch_.path() / "ksiegi";
    fs::create_directory(dir_);
    test::CopyDemo(dir_);
  }

  // Runs vat7-cli with args after "--dir DIR --date 14-01-2017", secret and a line feed as
  // its standard input (through a pipe, never a file), env set for it, killed after limit
  // (zero: none).
  CliRun Cli(const std::vector<std::string>& args, const std::string& secret,
             const std::vector<std::string>& env = {}, std::chrono::seconds limit = {}) {
    test::Launch launch = CliIn(dir_, args, secret);
    launch.env = env;
    launch.timeout = limit;
    const test::Finished finished = test::RunToEnd(launch);
    const CliRun run{finished.status, finished.out, finished.err};
    printed_ += run.out + run.err;
    return run;
  }
  std::vector<std::string> Send(std::string_view scenario, std::vector<std::string> signing) {
    std::vector<std::string> args = {"send",
                                     "2016",
                                     "12",
                                     "00",
                                     "17",
                                     "--gateway",
                                     standin_->Url(scenario),
                                     "--ca",
                                     standin_->Ca().string()};
    args.insert(args.end(), signing.begin(), signing.end());
    return args;
  }
  int SendsOf(const std::string& sha) {
    int n = 0;
    for (const auto& r : standin_->Requests())
      n += r.operation.starts_with("send") && (sha.empty() || r.sha256 == sha);
    return n;
  }
  // How many sends the stand-in had among its first n requests.
  std::size_t SendsBefore(std::size_t n) {
    const std::vector<test::StandinRequest> all = standin_->Requests();
    std::size_t sends = 0;
    for (std::size_t i = 0; i < n && i < all.size(); ++i) sends += all[i].operation == "sendDocument";
    return sends;
  }
  // The value of key in a record's text.
  static std::string Field(const std::string& record, const std::string& key) {
    const std::size_t at = record.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    const std::size_t from = at + key.size() + 2;
    return record.substr(from, record.find('\r', from) - from);
  }
  void TearDown() override {
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = test::ReadBytes(entry.path());
      for (const std::string& secret : {kAmount, standin_->Pkcs12Password(), standin_->Pin()})
        EXPECT_FALSE(Has(bytes, secret)) << entry.path();
    }
    for (const std::string& secret : {kAmount, standin_->Pkcs12Password(), standin_->Pin()})
      EXPECT_FALSE(Has(printed_, secret));
  }

  static test::GatewayStandin* standin_;
  test::TempDir scratch_;
  fs::path dir_;
  std::string printed_;
};

test::GatewayStandin* FilingSend::standin_ = nullptr;

TEST_F(FilingSend, EveryWayOfSigningIsAcceptedAndItsReceiptSaved) {
  const std::string softhsm = "SOFTHSM2_CONF=" + standin_->SoftHsm2Conf().string();
  const struct {
    std::vector<std::string> signing;
    std::string secret;
    std::vector<std::string> env;
    std::string kind;
  } cases[] = {
      {{"--authorization"}, kAmount, {}, "authorization"},
      {{"--pkcs12", standin_->Pkcs12().string()}, standin_->Pkcs12Password(), {}, "signed"},
      {{"--pkcs11", standin_->Pkcs11Module().string()}, standin_->Pin(), {softhsm}, "signed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signing.front());
    fs::remove(dir_ / kRecord);
    fs::remove(dir_ / kUpo);
    const std::size_t before = standin_->Requests().size();
    const CliRun run = Cli(Send("ok", c.signing), c.secret, c.env);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<test::StandinRequest> requests = standin_->Requests();
    ASSERT_GT(requests.size(), before);
    const test::StandinRequest& sent = requests[before];
    EXPECT_EQ(sent.kind, c.kind);
    EXPECT_TRUE(sent.errors.empty()) << (sent.errors.empty() ? "" : sent.errors.front());
    EXPECT_EQ(sent.form, "vat7_17");
    EXPECT_EQ(run.out, sent.refId + "\t200\tPrzetwarzanie dokumentu zakończone poprawnie, pobierz UPO\n");
    EXPECT_TRUE(Has(test::ReadBytes(dir_ / kUpo), "<NumerReferencyjny>" + sent.refId)) << run.err;
    EXPECT_TRUE(Has(test::ReadBytes(dir_ / kRecord), "numer_referencyjny=" + sent.refId));
    EXPECT_FALSE(fs::exists(dir_ / "VAT-7(17)-2016-12-00-DOKUMENT.XML"));
  }
}

TEST_F(FilingSend, ARejectionIsShownWithItsMeaningAndTheGatewaysText) {
  for (const std::string status : {"401", "403", "412", "414", "422"}) {
    SCOPED_TRACE(status);
    fs::remove(dir_ / kRecord);
    const CliRun run = Cli(Send("s" + status, {"--authorization"}), kAmount);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::size_t tab = run.out.find('\t');
    EXPECT_TRUE(run.out.substr(tab + 1).starts_with(status + "\t")) << run.out;
    EXPECT_TRUE(Has(run.err, "E ! Status " + status + ": ")) << run.err;
    // The gateway's own text follows its meaning.
    EXPECT_TRUE(Has(run.err, " - Weryfikacja negatywna") ||
                Has(run.err, " - Dokument z niepoprawnym podpisem"))
        << run.err;
    EXPECT_FALSE(fs::exists(dir_ / kUpo));
  }
}

TEST_F(FilingSend, AResendAndACutRepeatTheSameBytes) {
  // cutupo: a question for the receipt cut without an answer is asked again, the
  // document is not sent again.
  for (const char* scenario : {"resend101", "cut", "cutupo"}) {
    SCOPED_TRACE(scenario);
    fs::remove(dir_ / kRecord);
    fs::remove(dir_ / kUpo);
    const std::size_t before = standin_->Requests().size();
    const CliRun run =
        Cli(Send(scenario, {"--pkcs12", standin_->Pkcs12().string()}), standin_->Pkcs12Password());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<test::StandinRequest> all = standin_->Requests();
    std::vector<test::StandinRequest> sends;
    for (std::size_t i = before; i < all.size(); ++i)
      if (all[i].operation == "sendDocument") sends.push_back(all[i]);
    ASSERT_EQ(sends.size(), std::string(scenario) == "cutupo" ? 1u : 2u) << run.err;
    EXPECT_EQ(sends.front().sha256, sends.back().sha256);
    EXPECT_TRUE(fs::exists(dir_ / kUpo));
    if (std::string(scenario) == "cut") {
      EXPECT_FALSE(sends.back().duplicateOf.empty());
      EXPECT_TRUE(Has(run.err, "ponowne wysłanie tego samego dokumentu")) << run.err;
    }
  }
}

TEST_F(FilingSend, EveryNetworkFailureIsNamedAndNothingIsRecordedAsSent) {
  const struct {
    std::string url;
    std::vector<std::string> env;
    std::string words;
  } cases[] = {
      {standin_->UntrustedUrl("ok"), {}, "nie jest zaufany"},
      {"https://nie-ma-takiej-bramki.invalid/uslugi/dokumenty", {}, "Nie znaleziono adresu bramki"},
      {"https://127.0.0.1:1/ok/uslugi/dokumenty", {}, "odmówiła połączenia"},
      {standin_->Url("slow"), {"VAT7_GATEWAY_TIMEOUT_MS=700"}, "nie odpowiedziała w ciągu 0,7 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    fs::remove(dir_ / kRecord);
    const CliRun run = Cli({"send", "2016", "12", "00", "17", "--gateway", c.url, "--ca",
                            standin_->Ca().string(), "--authorization"},
                           kAmount, c.env);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Has(run.err, c.words)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir_ / kUpo));
    // A request that may have reached the gateway leaves the record "being sent", never
    // with a reference number.
    if (fs::exists(dir_ / kRecord)) {
      EXPECT_EQ(c.url, standin_->Url("slow"));
      EXPECT_TRUE(Has(test::ReadBytes(dir_ / kRecord), "stan=wysylanie"));
      EXPECT_TRUE(Has(test::ReadBytes(dir_ / kRecord), "numer_referencyjny=\r\n"));
    }
  }
}

TEST_F(FilingSend, AFiledDeclarationIsAskedForItsReceiptUnlessAgain) {
  const CliRun first = Cli(Send("ok", {"--authorization", "--wait", "0"}), kAmount);
  EXPECT_EQ(first.status, 3) << first.err;  // still being processed when the wait ended
  EXPECT_FALSE(fs::exists(dir_ / kUpo));
  const int sends = SendsOf("");

  const CliRun upo = Cli({"upo", "2016", "12", "00", "17", "--gateway", standin_->Url("ok"), "--ca",
                          standin_->Ca().string(), "--wait", "30"},
                         "");
  EXPECT_EQ(upo.status, 0) << upo.err;
  EXPECT_TRUE(fs::exists(dir_ / kUpo));
  EXPECT_EQ(upo.out.substr(0, upo.out.find('\t')), first.out.substr(0, first.out.find('\t')));

  // send again without --again: no secret asked, nothing sent, the receipt asked for.
  const CliRun again = Cli(Send("ok", {"--authorization"}), "");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Has(again.err, "była już wysłana")) << again.err;
  EXPECT_EQ(SendsOf(""), sends);

  const CliRun forced = Cli(Send("ok", {"--authorization", "--again"}), kAmount);
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(SendsOf(""), sends + 1);
}

// Hostile answers, each against a fresh declaration record: what the gateway received (by
// the SHA-256 of each document), the record, the exit status, and what the next send does
// (the same bytes again, or nothing).
TEST_F(FilingSend, HostileAnswersNeverFileADifferentDocument) {
  const std::string kept = "VAT-7(17)-2016-12-00-DOKUMENT.XML";
  const std::string aside = "VAT-7(17)-2016-12-00-UPO-NIEZGODNE.XML";
  enum class Next { kSameBytes, kNothing };
  const struct {
    std::string scenario;
    int exit;
    std::string state;  // the record's stan after the first run
    std::string words;  // in the first run's standard error
    Next next;
    int nextExit;
  } cases[] = {
      {"empty200", 1, "wysylanie", "te same dane", Next::kSameBytes, 0},
      {"html", 1, "wysylanie", "te same dane", Next::kSameBytes, 0},
      {"fault", 1, "wysylanie", "te same dane", Next::kSameBytes, 0},
      {"norefid", 1, "wysylanie", "numeru referencyjnego", Next::kSameBytes, 0},
      {"upofalse", 1, "odpowiedz", "UPO niezgodne: UPO mówi, że dokumentu nie przyjęto", Next::kNothing, 1},
      {"upootherref", 1, "odpowiedz", "UPO niezgodne: numer referencyjny w UPO", Next::kNothing, 1},
      {"upobroken", 1, "odpowiedz", "UPO niezgodne: podpis UPO jest naruszony", Next::kNothing, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    for (const std::string& name : {kRecord, kUpo, kept, aside}) fs::remove(dir_ / name);
    const std::size_t before = standin_->Requests().size();
    const CliRun first = Cli(Send(c.scenario, {"--pkcs12", standin_->Pkcs12().string(), "--wait", "20"}),
                             standin_->Pkcs12Password());
    EXPECT_EQ(first.status, c.exit) << first.err;
    EXPECT_TRUE(Has(first.err, c.words)) << first.err;
    std::vector<std::string> sent;
    for (const auto& r : standin_->Requests())
      if (r.operation == "sendDocument") sent.push_back(r.sha256);
    sent.erase(sent.begin(), sent.begin() + std::min(sent.size(), SendsBefore(before)));
    ASSERT_EQ(sent.size(), 1u);
    const std::string record = test::ReadBytes(dir_ / kRecord);
    EXPECT_TRUE(Has(record, "stan=" + c.state)) << record;
    EXPECT_FALSE(fs::exists(dir_ / kUpo));
    if (c.state == "wysylanie") {
      EXPECT_TRUE(Has(record, "numer_referencyjny=\r\n"));
      EXPECT_EQ(Sha256Hex(test::ReadBytes(dir_ / kept)), sent.front());
    } else {
      EXPECT_TRUE(fs::exists(dir_ / aside));
      EXPECT_EQ(first.out.substr(0, first.out.find('\t')), Field(record, "numer_referencyjny"));
    }
    const std::size_t middle = standin_->Requests().size();
    const CliRun next = Cli(Send(c.scenario, {"--pkcs12", standin_->Pkcs12().string(), "--wait", "20"}),
                            standin_->Pkcs12Password());
    EXPECT_EQ(next.status, c.nextExit) << next.err;
    std::vector<std::string> again;
    const std::vector<test::StandinRequest> all = standin_->Requests();
    for (std::size_t i = middle; i < all.size(); ++i)
      if (all[i].operation == "sendDocument") again.push_back(all[i].sha256);
    if (c.next == Next::kSameBytes) {
      ASSERT_EQ(again.size(), 1u) << next.err;
      EXPECT_EQ(again.front(), sent.front());
      EXPECT_TRUE(fs::exists(dir_ / kUpo));
    } else {
      EXPECT_TRUE(again.empty());
      EXPECT_FALSE(fs::exists(dir_ / kUpo));
    }
  }
}

// A gateway that trickles its answer (one byte a second) or never ends it: the request
// runs into its deadline (3 s here) and, having taken longer than connecting may, is not
// repeated in the same run. The run gives up with exit status 1 within a bound against a
// hang, the record stays "being sent" with the kept signed document, and the next send
// (the gateway's usual deadline) sends exactly the same bytes and is answered.
TEST_F(FilingSend, AnAnswerThatNeverEndsInTimeLeavesTheSameBytesToSend) {
  const std::string kept = "VAT-7(17)-2016-12-00-DOKUMENT.XML";
  const std::vector<std::string> signing = {"--pkcs12", standin_->Pkcs12().string(), "--wait", "20"};
  for (const std::string scenario : {"trickle", "endlessbody"}) {
    SCOPED_TRACE(scenario);
    for (const std::string& name : {kRecord, kUpo, kept}) fs::remove(dir_ / name);
    const std::size_t before = standin_->Requests().size();
    const auto started = std::chrono::steady_clock::now();
    const CliRun first = Cli(Send(scenario, signing), standin_->Pkcs12Password(),
                             {"VAT7_GATEWAY_TIMEOUT_MS=3000"}, std::chrono::seconds(120));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_TRUE(Has(first.err, "nie odpowiedziała w ciągu 3 s")) << first.err;
    EXPECT_EQ(first.out, "");
    std::vector<std::string> sent;
    const std::vector<test::StandinRequest> all = standin_->Requests();
    for (std::size_t i = before; i < all.size(); ++i)
      if (all[i].operation == "sendDocument") sent.push_back(all[i].sha256);
    ASSERT_EQ(sent.size(), 1u) << first.err;
    const std::string record = test::ReadBytes(dir_ / kRecord);
    EXPECT_TRUE(Has(record, "stan=wysylanie")) << record;
    EXPECT_TRUE(Has(record, "numer_referencyjny=\r\n")) << record;
    EXPECT_EQ(Sha256Hex(test::ReadBytes(dir_ / kept)), sent.front());
    EXPECT_FALSE(fs::exists(dir_ / kUpo));

    const std::size_t middle = standin_->Requests().size();
    const CliRun next = Cli(Send(scenario, signing), standin_->Pkcs12Password());
    EXPECT_EQ(next.status, 0) << next.err;
    std::vector<test::StandinRequest> again;
    const std::vector<test::StandinRequest> now = standin_->Requests();
    for (std::size_t i = middle; i < now.size(); ++i)
      if (now[i].operation == "sendDocument") again.push_back(now[i]);
    ASSERT_EQ(again.size(), 1u) << next.err;
    EXPECT_EQ(again.front().sha256, sent.front());
    EXPECT_FALSE(again.front().duplicateOf.empty());
    EXPECT_TRUE(fs::exists(dir_ / kUpo)) << next.err;
    EXPECT_EQ(Field(test::ReadBytes(dir_ / kRecord), "numer_referencyjny"), again.front().refId);
  }
}

// Every answer (the send's and requestUPO's) written as one-byte chunks, at least 80,000
// of them: read as the same answers, the filing accepted and its receipt saved.
TEST_F(FilingSend, AnswersInOneByteChunksAreReadWhole) {
  const std::size_t before = standin_->Requests().size();
  const CliRun run = Cli(Send("chunks", {"--pkcs12", standin_->Pkcs12().string(), "--wait", "20"}),
                         standin_->Pkcs12Password());
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<test::StandinRequest> sends;
  const std::vector<test::StandinRequest> all = standin_->Requests();
  for (std::size_t i = before; i < all.size(); ++i)
    if (all[i].operation == "sendDocument") sends.push_back(all[i]);
  ASSERT_EQ(sends.size(), 1u) << run.err;
  EXPECT_EQ(run.out,
            sends.front().refId + "\t200\tPrzetwarzanie dokumentu zakończone poprawnie, pobierz UPO\n");
  EXPECT_TRUE(Has(test::ReadBytes(dir_ / kUpo), "<NumerReferencyjny>" + sends.front().refId)) << run.err;
  EXPECT_EQ(Field(test::ReadBytes(dir_ / kRecord), "numer_referencyjny"), sends.front().refId);
}

// A status text of 200,000 digits for a filing with authorization data: shown with the
// amount hidden, and the program does not fall over.
TEST_F(FilingSend, AStatusTextOf200000DigitsIsHandled) {
  const CliRun run = Cli(Send("digits", {"--authorization", "--wait", "20"}), kAmount);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 400);
  EXPECT_TRUE(fs::exists(dir_ / kUpo));
}

// Two sends of one declaration started together: one files it, the other sends nothing
// and says why; exactly one document reaches the gateway.
TEST_F(FilingSend, TwoSendsOfOneDeclarationAtOnceFileItOnce) {
  const std::size_t before = standin_->Requests().size();
  std::vector<std::unique_ptr<test::Process>> started;
  for (int i = 0; i < 2; ++i) {
    test::Launch launch =
        CliIn(dir_, Send("delay2500", {"--pkcs12", standin_->Pkcs12().string(), "--wait", "20"}),
              standin_->Pkcs12Password());
    // Both started before either is given its password.
    launch.input.clear();
    launch.holdInput = true;
    started.push_back(std::make_unique<test::Process>(launch));
  }
  for (const auto& process : started) {
    process->Write(standin_->Pkcs12Password() + "\n");
    process->CloseInput();
  }
  std::vector<int> exits;
  std::string errors;
  for (const auto& process : started) {
    const test::Finished finished = process->Wait();
    exits.push_back(finished.status);
    errors += finished.err;
    printed_ += finished.out + finished.err;
  }
  std::vector<std::string> sent;
  const std::vector<test::StandinRequest> all = standin_->Requests();
  for (std::size_t i = before; i < all.size(); ++i)
    if (all[i].operation == "sendDocument") sent.push_back(all[i].sha256);
  EXPECT_EQ(sent.size(), 1u) << errors;
  std::sort(exits.begin(), exits.end());
  EXPECT_EQ(exits, (std::vector<int>{0, 1})) << errors;
  EXPECT_TRUE(Has(errors, "jest właśnie wysyłana z innego programu lub stanowiska")) << errors;
  EXPECT_FALSE(fs::exists(dir_ / "VAT-7(17)-2016-12-00-WYSYLKA.LCK"));
}

// A core dump of vat7-cli send with authorization data, taken (gdb's gcore, as root, which
// works on a process that made itself non-dumpable) while it waits for the receipt, holds
// the amount in no spelling and no Kwota element: the document and its envelope were
// wiped once the gateway answered, and the amount is held only as salted digests.
TEST(FilingMemory, ACoreDumpWhileWaitingForTheReceiptHoldsNoAmount) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's program maps terabytes of shadow memory, which gcore would write out:
  // the default build runs this test.
  GTEST_SKIP() << "a sanitizer's shadow memory makes the core dump of its program too large";
#endif
  if (geteuid() != 0 || std::system("command -v gdb >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and gdb to dump another process";
  test::GatewayStandin standin({false, "301,302,301,302,301,302"});
  test::TempDir scratch;
  const fs::path dir = scratch.path() / "ksiegi";
  fs::create_directory(dir);
  test::CopyDemo(dir);
  const fs::path core = scratch.path() / "core";
  const std::string url = standin.Url("ok");
  test::Process cli(CliIn(dir,
                          {"send", "2016", "12", "00", "17", "--gateway", url, "--ca", standin.Ca().string(),
                           "--authorization", "--wait", "12"},
                          kAmount));
  ASSERT_TRUE(cli.Started());
  // Waiting for the receipt: the first question was answered "being processed".
  bool waiting = false;
  for (int i = 0; i < 300 && !waiting; ++i) {
    waiting = Has(cli.ErrSoFar(), "Oczekiwanie na UPO");
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(waiting) << cli.ErrSoFar();
  const std::string process = std::to_string(cli.Pid());
  const std::string dump =
      "gdb -p " + process + " -batch -nx -ex 'gcore " + core.string() + "' -ex detach >/dev/null 2>&1";
  const int dumped = std::system(dump.c_str());
  cli.Wait();
  ASSERT_EQ(dumped, 0);
  const std::string bytes = test::ReadBytes(core);
  ASSERT_GT(bytes.size(), 100000u);
  EXPECT_TRUE(Has(bytes, url));  // the dump is of the running command
  for (const std::string& spelling :
       {std::string("48213,57"), std::string("48213.57"), std::string("48 213,57"), std::string("48.213,57"),
        std::string("48\xC2\xA0"
                    "213,57"),
        std::string("48213"), std::string("<podp:Kwota>")})
    EXPECT_FALSE(Has(bytes, spelling)) << spelling;
}

// Gives the stand-in's token the signer's public key (made in scratch), as a card shows
// it beside its key and certificate; env: the variables the token's tools need. 0 when
// both commands succeeded.
int ShowPublicKeyOnToken(const test::GatewayStandin& standin, const std::string& env,
                         const fs::path& scratch) {
  const fs::path publicKey = scratch / "signer.pub.der";
  const auto shell = [&](const std::string& command) {
    return std::system((env + " " + command + " >/dev/null 2>&1").c_str());
  };
  const int made = shell("openssl pkey -in '" + (standin.Ca().parent_path() / "signer.key").string() +
                         "' -pubout -outform DER -out '" + publicKey.string() + "'");
  if (made != 0) return made;
  return shell("VAT7_PIN='" + standin.Pin() + "' pkcs11-tool --module '" + standin.Pkcs11Module().string() +
               "' --token-label '" + standin.TokenLabel() + "' --login --pin env:VAT7_PIN --write-object '" +
               publicKey.string() + "' --type pubkey --id 01");
}

// Tokens without --slot: the PIN goes only to the token that shows a key with its
// certificate (the stand-in's token, given its public key as a card shows it). A certificate-only token
// beside it (the same certificate, another PIN) is never logged into; a second token with a key makes send
// name both and send nothing.
TEST(FilingTokens, WithoutASlotThePinGoesOnlyToTheTokenWithTheKey) {
  test::GatewayStandin standin({true, ""});
  test::TempDir scratch;
  const fs::path dir = scratch.path() / "ksiegi";
  fs::create_directory(dir);
  test::CopyDemo(dir);
  const std::vector<std::string> variables = {"SOFTHSM2_CONF=" + standin.SoftHsm2Conf().string()};
  const std::string env = ShellAssignments(variables);
  const std::string module = standin.Pkcs11Module().string();
  const fs::path pki = standin.Ca().parent_path();
  const auto shell = [&](const std::string& command) {
    return std::system((env + " " + command + " >/dev/null 2>&1").c_str());
  };
  const auto tokenFlags = [&](const std::string& label) {
    const fs::path listed = scratch.path() / "tokens.txt";
    std::system((env + " pkcs11-tool --module '" + module + "' -L >'" + listed.string() + "' 2>&1").c_str());
    const std::string text = test::ReadBytes(listed);
    const std::size_t at = text.find("token label        : " + label);
    return at == std::string::npos ? std::string("(no token " + label + ")")
                                   : text.substr(at, text.find("hardware", at) - at);
  };
  ASSERT_EQ(shell("openssl x509 -in '" + standin.SignerCertificate().string() + "' -outform DER -out '" +
                  (scratch.path() / "signer.der").string() + "'"),
            0);
  // The stand-in's token shows its public key beside the key and certificate, as a card does.
  ASSERT_EQ(ShowPublicKeyOnToken(standin, env, scratch.path()), 0);
  ASSERT_EQ(shell("softhsm2-util --init-token --free --label vat7-cert-only --so-pin 97531 --pin 135791"), 0);
  ASSERT_EQ(shell("pkcs11-tool --module '" + module +
                  "' --token-label vat7-cert-only --login --pin 135791 "
                  "--write-object '" +
                  (scratch.path() / "signer.der").string() + "' --type cert --id 01"),
            0);
  const auto send = [&] {
    test::Launch launch = CliIn(dir,
                                {"send", "2016", "12", "00", "17", "--again", "--gateway",
                                 standin.Url("delay0"), "--ca", standin.Ca().string(), "--pkcs11", module},
                                standin.Pin());
    launch.env = variables;
    const test::Finished finished = test::RunToEnd(launch);
    return CliRun{finished.status, finished.out, finished.err};
  };
  const CliRun signedRun = send();
  EXPECT_EQ(signedRun.status, 0) << signedRun.err;
  EXPECT_EQ(tokenFlags("vat7-cert-only").find("count low"), std::string::npos)
      << tokenFlags("vat7-cert-only");
  EXPECT_NE(tokenFlags("vat7-cert-only").find("token flags"), std::string::npos);

  // A second token with the signer's key and certificate: two candidates, nothing sent.
  ASSERT_EQ(shell("softhsm2-util --init-token --free --label vat7-druga --so-pin 97531 --pin 135791"), 0);
  ASSERT_EQ(shell("softhsm2-util --import '" + (pki / "signer.key").string() +
                  "' --token vat7-druga --label k --id 01 --pin 135791"),
            0);
  ASSERT_EQ(shell("pkcs11-tool --module '" + module +
                  "' --token-label vat7-druga --login --pin 135791 "
                  "--write-object '" +
                  (scratch.path() / "signer.der").string() + "' --type cert --id 01"),
            0);
  const std::size_t before = standin.Requests().size();
  const CliRun several = send();
  EXPECT_EQ(several.status, 1) << several.err;
  EXPECT_TRUE(Has(several.err, "--slot")) << several.err;
  EXPECT_TRUE(Has(several.err, "\"vat7-druga\"")) << several.err;
  EXPECT_TRUE(Has(several.err, "\"" + standin.TokenLabel() + "\"")) << several.err;
  EXPECT_FALSE(Has(several.err, "vat7-cert-only")) << several.err;
  EXPECT_EQ(standin.Requests().size(), before);
  EXPECT_EQ(tokenFlags("vat7-druga").find("count low"), std::string::npos);
}

// A certificate chosen by its thumbprint: the stand-in's token registered with p11-kit by
// a module configuration under a HOME of the test's own (p11-kit reads none for root,
// which finds the same module registered by the softhsm2 package). certificates lists it
// with the thumbprint openssl reads; send --certificate with a prefix of it signs on that
// token; once a second token holds the same certificate with its key, the prefix names two
// and nothing is sent or logged into.
TEST(FilingTokens, ACertificateChosenByItsThumbprintSignsOnItsToken) {
  test::GatewayStandin standin({true, ""});
  test::TempDir scratch;
  const fs::path dir = scratch.path() / "ksiegi";
  fs::create_directory(dir);
  test::CopyDemo(dir);
  const fs::path modules = scratch.path() / "home" / ".config" / "pkcs11" / "modules";
  fs::create_directories(modules);
  test::WriteBytes(modules / "vat7-standin.module", "module: " + standin.Pkcs11Module().string() + "\n");
  const std::vector<std::string> variables = {"SOFTHSM2_CONF=" + standin.SoftHsm2Conf().string(),
                                              "HOME=" + (scratch.path() / "home").string()};
  const std::string env = ShellAssignments(variables);
  const std::string module = standin.Pkcs11Module().string();
  const fs::path pki = standin.Ca().parent_path();
  const auto shell = [&](const std::string& command, const fs::path& out = "/dev/null") {
    return std::system((env + " " + command + " >'" + out.string() + "' 2>&1").c_str());
  };
  const fs::path fingerprint = scratch.path() / "fingerprint";
  ASSERT_EQ(shell("openssl x509 -noout -fingerprint -sha1 -in '" + standin.SignerCertificate().string() + "'",
                  fingerprint),
            0);
  std::string thumbprint = test::ReadBytes(fingerprint);
  thumbprint = thumbprint.substr(thumbprint.find('=') + 1);
  std::erase(thumbprint, ':');
  std::erase(thumbprint, '\n');
  ASSERT_EQ(thumbprint.size(), 40u);
  // The token shows its public key beside the key and certificate, as a card does.
  ASSERT_EQ(ShowPublicKeyOnToken(standin, env, scratch.path()), 0);
  const auto cli = [&](const std::vector<std::string>& args, const std::string& input) {
    test::Launch launch = CliIn(dir, args, input);
    launch.env = variables;
    const test::Finished finished = test::RunToEnd(launch);
    const CliRun run{finished.status, finished.out, finished.err};
    EXPECT_FALSE(Has(run.out + run.err, standin.Pin()));
    return run;
  };
  const CliRun listed = cli({"certificates"}, "");
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::string line = thumbprint + "\tpkcs11:" + standin.TokenLabel() + "\t";
  EXPECT_TRUE(Has(listed.out, line)) << listed.out;
  EXPECT_TRUE(Has(listed.out, "\tważny\t")) << listed.out;

  std::string prefix = thumbprint.substr(0, 10);
  std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const std::vector<std::string> send = {"send",
                                         "2016",
                                         "12",
                                         "00",
                                         "17",
                                         "--again",
                                         "--gateway",
                                         standin.Url("delay0"),
                                         "--ca",
                                         standin.Ca().string(),
                                         "--certificate",
                                         prefix};
  std::size_t before = standin.Requests().size();
  const CliRun signedRun = cli(send, standin.Pin());
  EXPECT_EQ(signedRun.status, 0) << signedRun.err;
  const std::vector<test::StandinRequest> requests = standin.Requests();
  ASSERT_GT(requests.size(), before);
  EXPECT_EQ(requests[before].kind, "signed");
  EXPECT_TRUE(requests[before].errors.empty()) << requests[before].errors.front();
  EXPECT_TRUE(Has(test::ReadBytes(dir / kRecord), "podpis=pkcs11"));

  // No certificate of that thumbprint: said, nothing asked for, nothing sent.
  before = standin.Requests().size();
  const CliRun none = cli({"send", "2016", "12", "00", "17", "--again", "--gateway", standin.Url("delay0"),
                           "--ca", standin.Ca().string(), "--certificate", "00000000"},
                          standin.Pin());
  EXPECT_EQ(none.status, 1) << none.err;
  EXPECT_TRUE(Has(none.err, "00000000")) << none.err;
  EXPECT_FALSE(Has(none.err, "PIN tokenu")) << none.err;
  EXPECT_EQ(standin.Requests().size(), before);

  // The same certificate with its key on a second token: the prefix names two.
  ASSERT_EQ(shell("softhsm2-util --init-token --free --label vat7-kopia --so-pin 97531 --pin 135791"), 0);
  ASSERT_EQ(shell("softhsm2-util --import '" + (pki / "signer.key").string() +
                  "' --token vat7-kopia --label k --id 01 --pin 135791"),
            0);
  ASSERT_EQ(shell("openssl x509 -in '" + standin.SignerCertificate().string() + "' -outform DER -out '" +
                  (scratch.path() / "signer.der").string() + "'"),
            0);
  ASSERT_EQ(shell("pkcs11-tool --module '" + module + "' --token-label vat7-kopia --login --pin 135791 " +
                  "--write-object '" + (scratch.path() / "signer.der").string() + "' --type cert --id 01"),
            0);
  before = standin.Requests().size();
  const CliRun two = cli(send, standin.Pin());
  EXPECT_EQ(two.status, 1) << two.err;
  EXPECT_TRUE(Has(two.err, "pkcs11:vat7-kopia")) << two.err;
  EXPECT_TRUE(Has(two.err, "pkcs11:" + standin.TokenLabel())) << two.err;
  EXPECT_EQ(standin.Requests().size(), before);
}

// On a terminal the secret is asked after a prompt and read without echo: the terminal's
// whole output (script(1) records it) holds the prompt and never the typed amount. The
// amount is typed only once the prompt stands there, as a person would.
TEST(FilingPrompt, ASecretTypedAtATerminalIsNotEchoed) {
  test::TempDir scratch;
  const fs::path dir = scratch.path() / "ksiegi";
  fs::create_directory(dir);
  test::CopyDemo(dir);
  const test::Finished run =
      test::AtTerminal({"--dir", dir.string(), "--date", "14-01-2017", "send", "2016", "12", "00", "17",
                        "--gateway", "https://127.0.0.1:1/x", "--authorization"},
                       "Kwota przychodu", {kAmount});
  const std::string terminal = run.out + run.err;
  EXPECT_TRUE(Has(terminal, "Kwota przychodu: ")) << terminal;
  EXPECT_TRUE(Has(terminal, "odmówiła połączenia")) << terminal;  // the amount was read: the send went on
  EXPECT_FALSE(Has(terminal, kAmount)) << terminal;
}

std::string PdfText(const fs::path& pdf) {
  std::string text;
  EXPECT_EQ(test::RunHostShell("pdftotext -enc UTF-8 '" + test::HostPath(pdf) + "' -", text), 0);
  return test::Collapsed(text);
}

// upo --pdf: the receipt asked for while it is not there, then its page with every field
// of the receipt and of the declaration; once it is there the gateway is not asked again.
TEST_F(FilingSend, UpoPdfIsThePageOfTheAcceptedReceiptAskingTheGatewayOnlyWhileItIsNotThere) {
#ifndef VAT7_CLI_DRAWS
  GTEST_SKIP() << "vat7-cli of this build draws no pages (built without Qt)";
#endif
  const fs::path pdf = scratch_.path() / "UPO klienta.pdf";
  const CliRun sent =
      Cli(Send("ok", {"--pkcs12", standin_->Pkcs12().string(), "--wait", "0"}), standin_->Pkcs12Password());
  ASSERT_EQ(sent.status, 3) << sent.err;
  const std::vector<std::string> upo = {"upo",
                                        "2016",
                                        "12",
                                        "00",
                                        "17",
                                        "--gateway",
                                        standin_->Url("ok"),
                                        "--ca",
                                        standin_->Ca().string(),
                                        "--wait",
                                        "30",
                                        "--pdf",
                                        pdf.string()};
  std::size_t before = standin_->Requests().size();
  const CliRun first = Cli(upo, "");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_GT(standin_->Requests().size(), before);
  ASSERT_TRUE(fs::exists(pdf)) << first.err;
  EXPECT_TRUE(Has(first.err, "I UPO do PDF: zapisano")) << first.err;

  const std::string receipt = test::ReadBytes(dir_ / kUpo);
  const UpoSummary summary = ReadUpo(receipt);
  const std::string text = PdfText(pdf);
  for (const std::string& field :
       {std::string("Urzędowe Poświadczenie Odbioru dokumentu elektronicznego"), summary.receiver,
        summary.refId, summary.received.substr(0, 10) + " " + summary.received.substr(11, 8),
        summary.taxOffice, summary.formCode, summary.structure, summary.taxpayerId,
        std::string("ANNA KOWALSKA"), std::string("12.2016"), std::string("00 (złożenie deklaracji)"),
        summary.documentDigest, std::string("tak - dokument przyjęty"),
        CheckReceiptSignature(receipt).signer + " (podpis UPO sprawdzony)"}) {
    EXPECT_FALSE(field.empty());
    EXPECT_TRUE(Has(text, field)) << field << "\n" << text;
  }

  fs::remove(pdf);
  before = standin_->Requests().size();
  const CliRun again = Cli(upo, "");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(standin_->Requests().size(), before);
  EXPECT_EQ(again.out, first.out);
  EXPECT_TRUE(fs::exists(pdf));

  // The receipt's file gone: it is asked for again.
  fs::remove(pdf);
  fs::remove(dir_ / kUpo);
  before = standin_->Requests().size();
  const CliRun gone = Cli(upo, "");
  EXPECT_EQ(gone.status, 0) << gone.err;
  EXPECT_GT(standin_->Requests().size(), before);
  EXPECT_TRUE(fs::exists(dir_ / kUpo));
  EXPECT_TRUE(fs::exists(pdf));
}

// A receipt that does not count is never drawn: the gateway's hostile receipts, and a
// receipt file changed after it was saved. Nothing is written, the reason is named.
TEST_F(FilingSend, UpoPdfOfAReceiptThatDoesNotCountWritesNothing) {
#ifndef VAT7_CLI_DRAWS
  GTEST_SKIP() << "vat7-cli of this build draws no pages (built without Qt)";
#endif
  const fs::path pdf = scratch_.path() / "upo.pdf";
  const auto upo = [&](const std::string& scenario) {
    return std::vector<std::string>{"upo",
                                    "2016",
                                    "12",
                                    "00",
                                    "17",
                                    "--gateway",
                                    standin_->Url(scenario),
                                    "--ca",
                                    standin_->Ca().string(),
                                    "--wait",
                                    "20",
                                    "--pdf",
                                    pdf.string()};
  };
  const struct {
    std::string scenario, words;
    bool tamper;  // the saved receipt changed afterwards
  } cases[] = {
      {"upofalse", "UPO niezgodne: UPO mówi, że dokumentu nie przyjęto", false},
      {"upootherref", "UPO niezgodne: numer referencyjny w UPO", false},
      {"upobroken", "UPO niezgodne: podpis UPO jest naruszony", false},
      {"ok", "UPO niezgodne: podpis UPO jest naruszony", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    fs::remove(dir_ / kRecord);
    fs::remove(dir_ / kUpo);
    const CliRun sent = Cli(Send(c.scenario, {"--pkcs12", standin_->Pkcs12().string(), "--wait", "20"}),
                            standin_->Pkcs12Password());
    EXPECT_EQ(sent.status, c.tamper ? 0 : 1) << sent.err;
    if (c.tamper) {
      std::string receipt = test::ReadBytes(dir_ / kUpo);
      const std::size_t at = receipt.find("<KodUrzedu>") + 11;
      receipt[at] = receipt[at] == '9' ? '8' : '9';
      test::WriteBytes(dir_ / kUpo, receipt);
    }
    const CliRun run = Cli(upo(c.scenario), "");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Has(run.err, "E ! ")) << run.err;
    EXPECT_TRUE(Has(run.err, c.words)) << run.err;
    EXPECT_FALSE(fs::exists(pdf));
  }
}

}  // namespace
}  // namespace vat7
