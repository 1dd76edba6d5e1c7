// The office files its month against the gateway stand-in: a generated office of every
// kind of client prepared as the batch prepares it (WorkInDirectory), its ready
// declarations signed with the stand-in's PKCS#12 file and sent to the scenario mixed,
// and each row's filing compared with what the stand-in recorded for it.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/cp1250.h"
#include "common/files.h"
#include "filing/gateway_status.h"
#include "filing/secret.h"
#include "fixture.h"
#include "gateway_standin.h"
#include "host_shell.h"
#include "office_filing_run.h"
#include "session/batch_work.h"
#include "session/filing/office_filing.h"
#include "session/office_clients.h"
#include "session/rebuild.h"
#include "test_paths.h"
#ifdef VAT7_SCHEMA_CHECK
#include "export/schema_check.h"
#endif

namespace vat7 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using RowState = RowFiling::State;
using Mode = OfficeFilingRunner::Mode;

class OfficeFilingStandin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new test::GatewayStandin({false, ""}); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }

  // The generated office (office_clients.sh: every kind of result) and ten more persons
  // ready, whose NIPs end in every digit.
  fs::path MakeOffice() {
    const fs::path office = temp_.path() / "biuro";
    const std::string script = std::string(test::kSourceDir) + "/tests/support/office_clients.sh";
    // The single quotes keep spaces in either path from splitting the arguments in bash.
    EXPECT_EQ(test::RunHostShell("bash '" + script + "' '" + test::HostPath(office) + "' 2016 09"), 0);
    for (int digit = 0; digit < 10; ++digit) {
      const fs::path d = office / ("3" + std::to_string(digit) + " Klient");
      fs::create_directory(d);
      // The last digit of the NIP picks the gateway's rule for the client (see RuleOf), so these
      // ten meet every rule whatever the script generates: 0 and 1 are refused, 2 is processed
      // without end, 3 is cut, 4 is sent again after a 101, and 5 to 9 are plain.
      test::WriteLines(d / "Pod.7QM",
                       {"  NIP = 725-180-12-4" + std::to_string(digit), "  PIm = JAN",
                        "  Naz = KLIENT" + std::to_string(digit), "  DUr = 12-05-1978", "  KUS = 1228"});
      // The entry is for 2016-09, the month Prepare asks for. Adding one keeps the amount above
      // zero: digit 0 gives 1.000,00 and digit 9 gives 10.000,00.
      test::WriteLines(d / "VAT.7QM",
                       {"  1609S       A       " + std::to_string(digit + 1) + ".000,00         230,00"});
      for (const char page : {'1', '2'})
        fs::copy_file(fs::path(test::kSourceDir) / "forms" / (std::string("VAT-7(17)-") + page + ".7TF"),
                      d / (std::string("VAT-7(17)-") + page + ".7TF"));
    }
    return office;
  }

  std::vector<BatchRow> Prepare(const fs::path& office) {
    BatchRequest request;
    request.year = "2016";
    request.month = "09";
    // Fills each row's filing from the files in its folder; the test's first check of the states
    // rests on it.
    request.filingState = ReadRowFiling;
    // Stays null in a build without the schema check.
    std::shared_ptr<DeclarationSchema> schema;
#ifdef VAT7_SCHEMA_CHECK
    schema = std::make_shared<DeclarationSchema>(fs::path(test::kSourceDir) / "schemas");
    ReadSchemaNow(schema);
#endif
    std::vector<BatchRow> rows;
    // The rows keep the order of this list, and a FilingTarget refers to its row by the index in
    // it.
    for (const std::string& name : ListOfficeClients(office).dirs) {
      auto run = WorkInDirectory(request, office / PathFromUtf8(name), name, Date{20, 10, 2016}, schema);
      rows.push_back(FinishDirectory(*run, nullptr));
    }
    return rows;
  }

  OfficeFilingRunner::Job Job(const std::vector<FilingTarget>& targets, const std::string& url) {
    OfficeFilingRunner::Job job;
    job.mode = Mode::kSendAndFetch;
    job.targets = targets;
    job.signer = OpenPkcs12(standin_->Pkcs12(), Secret(standin_->Pkcs12Password()));
    job.signing = FilingRecord::Signing::kPkcs12;
    job.options.gateway.url = url;
    job.options.gateway.extraCa = standin_->Ca();
    job.options.wait = 5s;  // two questions for a declaration processed for ever
    // Repeats of a cut send follow at once instead of waiting.
    job.options.clock.sleep = [](std::chrono::milliseconds) {};
    // With four requests at once the records of different clients interleave, so a row's requests
    // have to be picked out by RecordedFor and not by position.
    job.requests = 4;
    return job;
  }

  static std::string RuleOf(const std::string& nip) {
    static const std::map<char, std::string> rules = {
        {'0', "s412"}, {'1', "s412"}, {'2', "endless"}, {'3', "cut"}, {'4', "resend101"}};
    const auto found = rules.find(nip.empty() ? ' ' : nip.back());
    return found == rules.end() ? "ok" : found->second;
  }

  static test::GatewayStandin* standin_;
  test::TempDir temp_;
};

test::GatewayStandin* OfficeFilingStandin::standin_ = nullptr;

// What the stand-in recorded of one filing, by its reference number.
struct Recorded {
  std::vector<test::StandinRequest> sends;  // of the same bytes as the answered send, answered or not
  std::vector<test::StandinRequest> asks;
};

// Two passes, because a repeated send is recorded before the one that got this reference number.
// The first pass finds the hash of the answered send, the second collects every send of those
// bytes in recorded order. For a cut client that gives two sends, the unanswered one in front.
Recorded RecordedFor(const std::vector<test::StandinRequest>& requests, const std::string& refId) {
  Recorded recorded;
  std::string sha;
  for (const auto& r : requests)
    if (r.operation == "sendDocument" && r.refId == refId) sha = r.sha256;
  for (const auto& r : requests) {
    if (r.operation == "sendDocument" && r.sha256 == sha) recorded.sends.push_back(r);
    if (r.operation == "requestUPO" && r.refId == refId) recorded.asks.push_back(r);
  }
  return recorded;
}

TEST_F(OfficeFilingStandin, AnOfficesMonthIsFiledRowByRowAsTheGatewayRecordedIt) {
  const fs::path office = MakeOffice();
  std::vector<BatchRow> rows = Prepare(office);
  std::set<BatchRow::Kind> kinds;
  for (const BatchRow& row : rows) {
    kinds.insert(row.kind);
    EXPECT_EQ(row.filing.state, row.Ready() ? RowState::kNotSent : RowState::kNone) << row.dir;
  }
  // Makes sure the office holds clients that are not ready, or the last loop of this test would
  // have little to check.
  EXPECT_TRUE(kinds.count(BatchRow::Kind::kNoPeriod) && kinds.count(BatchRow::Kind::kError));
  const std::vector<FilingTarget> targets = ReadyTargets(rows, office);
  ASSERT_GE(targets.size(), 20u);

  const std::size_t before = standin_->Requests().size();
  std::string stopped;
  const auto last = test::LastOf(test::RunToEnd(Job(targets, standin_->Url("mixed")), {}, &stopped));
  EXPECT_EQ(stopped, "");
  // Each target has reported at least once, so last.at() below finds every row.
  ASSERT_EQ(last.size(), targets.size());
  const std::vector<test::StandinRequest> all = standin_->Requests();
  const std::vector<test::StandinRequest> requests(all.begin() + static_cast<std::ptrdiff_t>(before),
                                                   all.end());
  std::map<std::string, int> seen;
  for (const FilingTarget& target : targets) {
    BatchRow& row = rows[target.row];
    SCOPED_TRACE(row.dir + " " + row.nip);
    const RowFiling& filing = last.at(target.row);
    SetRowFiling(row, filing);
    const std::string rule = RuleOf(row.nip);
    ++seen[rule];
    // What the run reported last must equal what a fresh reading of the folder gives.
    EXPECT_EQ(test::FilingFields(filing), test::FilingFields(ReadRowFiling(target.dir, target.xmlName)));
    const Recorded recorded = RecordedFor(requests, filing.refId);
    ASSERT_FALSE(recorded.sends.empty());
    ASSERT_FALSE(recorded.asks.empty());
    for (const auto& send : recorded.sends) EXPECT_EQ(send.mixed, rule);
    // Earlier questions may have been answered with a processing status; the row must end with the
    // status of the last answer.
    EXPECT_EQ(recorded.asks.back().status, filing.status);
    // One more send under two rules: the first send of "cut" gets no answer and that of
    // "resend101" ends in 101, so the same bytes go twice. For "s412" the sum is 1 + 0, since a
    // refusal is not repeated.
    const std::size_t unanswered = rule == "cut" || rule == "resend101" ? 1 : 0;
    EXPECT_EQ(recorded.sends.size(), 1 + unanswered);
    if (rule == "cut") {
      EXPECT_FALSE(recorded.sends.front().answered);
    }
    if (rule == "resend101") {
      EXPECT_EQ(recorded.sends.front().status, 101);
    }
    // An endless declaration is no failure: when the wait of 5 s is over, the row is left as
    // processing.
    const RowState expected = rule == "s412"      ? RowState::kRejected
                              : rule == "endless" ? RowState::kProcessing
                                                  : RowState::kAccepted;
    EXPECT_EQ(filing.state, expected);
    if (rule == "s412") {
      EXPECT_EQ(filing.status, 412);
    }
    if (rule == "endless") {
      // Only the kind is checked here, not one fixed status.
      EXPECT_EQ(KindOf(filing.status), StatusKind::kProcessing);
    }
    EXPECT_EQ(fs::exists(target.dir / UpoFileName(target.xmlName)), expected == RowState::kAccepted);
    EXPECT_EQ(filing.received.empty(), expected != RowState::kAccepted);
    EXPECT_FALSE(row.filingText.empty());
  }
  // A rule no client met reads as 0 through operator[] and fails here, so none of the branches
  // above can go untested unnoticed.
  for (const char* rule : {"s412", "endless", "cut", "resend101", "ok"}) EXPECT_GE(seen[rule], 1) << rule;
  // Rows that are not ready sent nothing and got no record.
  for (const BatchRow& row : rows) {
    if (!row.Ready() && !row.xml.empty()) {
      // The row holds the file name in UTF-8, while RecordFileName is given it in CP1250.
      EXPECT_FALSE(fs::exists(office / PathFromUtf8(row.dir) / RecordFileName(Utf8ToCp1250Lossy(row.xml))));
    }
  }
}

// A gateway whose certificate is not trusted: the run stops at its first request, once,
// and nothing is sent or recorded.
TEST_F(OfficeFilingStandin, AnUntrustedGatewayStopsTheRunOnce) {
  const fs::path office = MakeOffice();
  std::vector<BatchRow> rows = Prepare(office);
  const std::vector<FilingTarget> targets = ReadyTargets(rows, office);
  const std::size_t before = standin_->Requests().size();
  std::string stopped;
  const auto updates = test::RunToEnd(Job(targets, standin_->UntrustedUrl("mixed")), {}, &stopped);
  EXPECT_FALSE(stopped.empty());
  std::size_t failed = 0;
  // Counts updates and not rows, so a second report of the failure would show even if it came for
  // another row.
  for (const auto& update : updates) failed += update.filing.state == RowState::kFailed;
  EXPECT_EQ(failed, 1u);  // said once, though other requests were under way when it came
  EXPECT_EQ(standin_->Requests().size(), before);
  // The failure lives only in the run's updates: the files of every target, the failed one
  // included, still say not sent, so a later run can take them all.
  for (const FilingTarget& target : targets)
    EXPECT_EQ(ReadRowFiling(target.dir, target.xmlName).state, RowState::kNotSent);
}

}  // namespace
}  // namespace vat7
