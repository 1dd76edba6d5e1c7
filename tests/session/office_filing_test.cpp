// The office's filing run against a gateway in the test process: the requests at once,
// the order of what is due, cancel, a cause all rows share, a row's own failure, and each
// row's update against what its files say afterwards.

#include "session/filing/office_filing.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "filing/filing_lock.h"
#include "filing/secret.h"
#include "fixture.h"
#include "office_filing_run.h"
#include "scripted_office_gateway.h"
#include "test_pki.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Mode = OfficeFilingRunner::Mode;
using Plan = test::ScriptedOfficeGateway::Plan;
using RowState = RowFiling::State;
using Update = OfficeFilingRunner::Update;

const std::string kXml = "VAT-7(17)-2016-09-00.XML";

std::string Client(std::size_t i) { return (i < 10 ? "K0" : "K") + std::to_string(i); }

using test::FilingFields;
using test::LastOf;

class OfficeFiling : public ::testing::Test {
 protected:
  static std::shared_ptr<Signer> Key() {
    static const std::shared_ptr<Signer> key =
        OpenPkcs12(test::SharedPki().p12, Secret(test::SharedPki().password));
    return key;
  }

  // n clients' folders in the office's folder (or in its subfolder under).
  void MakeClients(std::size_t n, const std::string& under = "") {
    dirs_.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const fs::path dir = base_.path() / under / ("klient " + Client(i));
      fs::create_directories(dir);
      test::WriteBytes(dir / kXml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Deklaracja><Klient>" +
                                       Client(i) + "</Klient></Deklaracja>\r\n");
      dirs_.push_back(dir);
    }
  }

  OfficeFilingRunner::Job Job(Mode mode, std::size_t requests) {
    OfficeFilingRunner::Job job;
    job.mode = mode;
    for (std::size_t i = 0; i < dirs_.size(); ++i) job.targets.push_back({i, dirs_[i], kXml});
    job.signer = Key();
    job.options.gateway.url = "https://127.0.0.1:1/ok/uslugi/dokumenty";
    job.options.wait = 60s;
    job.options.transport = gateway_.Send();
    job.options.clock.sleep = [](std::chrono::milliseconds) {};  // the repeats of a cut send at once
    job.requests = requests;
    return job;
  }

  std::vector<Update> Run(OfficeFilingRunner::Job job, std::function<void(OfficeFilingRunner&)> during = {},
                          std::string* stopped = nullptr) {
    return test::RunToEnd(std::move(job), std::move(during), stopped);
  }

  // Each row's last update is what its files say (a failure's detail aside).
  void ExpectLikeTheFiles(const std::map<std::size_t, RowFiling>& last) {
    for (const auto& [row, filing] : last) {
      RowFiling read = ReadRowFiling(dirs_[row], kXml);
      if (filing.state == RowState::kFailed) continue;
      EXPECT_EQ(FilingFields(filing), FilingFields(read)) << Client(row);
    }
  }

  bool HasUpo(std::size_t row) const { return fs::exists(dirs_[row] / UpoFileName(kXml)); }

  test::TempDir base_;
  std::vector<fs::path> dirs_;
  test::ScriptedOfficeGateway gateway_;
};

TEST_F(OfficeFiling, EveryRowEndsAsItsFilesSayWithNoMoreRequestsAtOnceThanAllowed) {
  MakeClients(12);
  gateway_.plans = {
      {"K01", Plan::kReject}, {"K02", Plan::kProcessing}, {"K05", Plan::kReject}, {"K07", Plan::kProcessing}};
  gateway_.sendDelay = 40ms;
  gateway_.askDelay = 20ms;
  const std::vector<Update> updates = Run(Job(Mode::kSendAndFetch, 3));
  EXPECT_EQ(gateway_.MostAtOnce(), 3);
  const auto last = LastOf(updates);
  ASSERT_EQ(last.size(), 12u);
  ExpectLikeTheFiles(last);
  for (std::size_t i = 0; i < 12; ++i) {
    const std::string client = Client(i);
    const bool rejected = gateway_.plans.count(client) && gateway_.plans.at(client) == Plan::kReject;
    const RowFiling& filing = last.at(i);
    EXPECT_EQ(filing.state, rejected ? RowState::kRejected : RowState::kAccepted) << client;
    EXPECT_EQ(filing.status, rejected ? 412 : 200) << client;
    EXPECT_EQ(filing.refId, client + "-1");
    EXPECT_EQ(HasUpo(i), !rejected) << client;
    EXPECT_EQ(gateway_.Sends(client), 1) << client;
  }
  // The first question a moment after the send, the next one after a longer wait.
  std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> times;
  for (const auto& request : gateway_.Requests()) times[request.client].push_back(request.start);
  for (const auto& [client, at] : times) {
    ASSERT_GE(at.size(), 2u) << client;
    EXPECT_GE(at[1] - at[0], kFirstUpoWait) << client;
    if (at.size() > 2) {
      EXPECT_GE(at[2] - at[1], UpoWaitAfter(kFirstUpoWait)) << client;
    }
  }
  EXPECT_EQ(times["K02"].size(), 3u);
  // Every row said its send, a row still processed said so before its receipt came.
  std::size_t processing = 0;
  for (const Update& update : updates) {
    EXPECT_FALSE(update.message.empty());
    processing += update.row == 2 && update.filing.state == RowState::kProcessing;
  }
  EXPECT_EQ(processing, 2u);  // sent (301), then 302

  // Filed: a second run sends nothing and asks nothing, and reads every row the same.
  const std::size_t before = gateway_.Requests().size();
  const auto again = LastOf(Run(Job(Mode::kSendAndFetch, 3)));
  EXPECT_EQ(gateway_.Requests().size(), before);
  ASSERT_EQ(again.size(), 12u);
  for (const auto& [row, filing] : again)
    EXPECT_EQ(FilingFields(filing), FilingFields(last.at(row))) << Client(row);
}

// One request at a time, sends slower than the receipt's first wait: each question is
// asked at the first free slot once it is due, before the sends still waiting.
TEST_F(OfficeFiling, QuestionsDueComeBeforeTheSendsStillWaiting) {
  MakeClients(14);
  gateway_.sendDelay = 300ms;
  const auto last = LastOf(Run(Job(Mode::kSendAndFetch, 1)));
  ASSERT_EQ(last.size(), 14u);
  for (const auto& [row, filing] : last) EXPECT_EQ(filing.state, RowState::kAccepted) << Client(row);
  const auto requests = gateway_.Requests();
  EXPECT_EQ(gateway_.MostAtOnce(), 1);
  std::map<std::string, std::chrono::steady_clock::time_point> sent;
  std::size_t sendsSoFar = 0;
  for (const auto& request : requests) {
    if (request.send) {
      sent[request.client] = request.start;
      ++sendsSoFar;
      continue;
    }
    // Due 1.5 s after the send's answer; at most the send under way then delays it: no
    // send starts once the question is due (with room for the moment between taking the
    // next thing to do and its request leaving).
    const auto due = sent.at(request.client) + gateway_.sendDelay + kFirstUpoWait;
    EXPECT_GE(request.start, due) << request.client;
    for (const auto& other : requests) {
      if (other.send && other.start > due + 250ms && other.start < request.start) {
        ADD_FAILURE() << other.client << " was sent while the question of " << request.client << " was due";
      }
    }
    if (request.client == "K00") {
      EXPECT_LE(sendsSoFar, 10u) << "the first question waited for the sends";
    }
  }
}

// Cancel while a send is under way: it finishes and reports, nothing new starts; the
// next run files the rest and sends none of them twice.
TEST_F(OfficeFiling, CancelLetsTheRequestUnderWayEndAndTheNextRunFinishes) {
  MakeClients(8);
  gateway_.HoldFrom(3);
  const auto first = LastOf(Run(Job(Mode::kSendAndFetch, 1), [this](OfficeFilingRunner& runner) {
    gateway_.WaitHeld();
    runner.Cancel();
    gateway_.Release();
  }));
  ASSERT_EQ(first.size(), 3u);
  ExpectLikeTheFiles(first);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(gateway_.Sends(Client(i)), i < 3 ? 1 : 0) << Client(i);
    EXPECT_EQ(ReadRowFiling(dirs_[i], kXml).state, i < 3 ? RowState::kProcessing : RowState::kNotSent);
  }
  EXPECT_EQ(gateway_.Requests().size(), 3u);  // no question after the cancel

  const auto second = LastOf(Run(Job(Mode::kSendAndFetch, 4)));
  ASSERT_EQ(second.size(), 8u);
  ExpectLikeTheFiles(second);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(second.at(i).state, RowState::kAccepted) << Client(i);
    EXPECT_EQ(gateway_.Sends(Client(i)), 1) << Client(i);
    EXPECT_TRUE(HasUpo(i));
  }
}

// Cancel with the requests answering it as the network does: the one under way is
// abandoned within a second and left as a cut connection leaves it (being sent); the next
// run sends that row's very same bytes.
TEST_F(OfficeFiling, CancelAbandonsTheRequestUnderWayAndTheNextRunSendsTheSameBytes) {
  MakeClients(4);
  gateway_.HoldFrom(2);
  gateway_.AbandonAtCancel();
  std::chrono::steady_clock::time_point cancelled;
  const auto first = LastOf(Run(Job(Mode::kSendAndFetch, 1), [&](OfficeFilingRunner& runner) {
    gateway_.WaitHeld();
    cancelled = std::chrono::steady_clock::now();
    runner.Cancel();
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 1s);
  gateway_.Release();
  ASSERT_EQ(first.size(), 2u);
  ExpectLikeTheFiles(first);
  EXPECT_EQ(first.at(1).state, RowState::kSending);
  const std::vector<RowState> states = {RowState::kProcessing, RowState::kSending, RowState::kNotSent,
                                        RowState::kNotSent};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(ReadRowFiling(dirs_[i], kXml).state, states[i]) << Client(i);
  EXPECT_EQ(gateway_.Requests().size(), 2u);  // nothing asked or sent after the cancel

  const auto second = LastOf(Run(Job(Mode::kSendAndFetch, 4)));
  ASSERT_EQ(second.size(), 4u);
  std::vector<std::string> documents;
  for (const auto& request : gateway_.Requests())
    if (request.send && request.client == "K01") documents.push_back(request.document);
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0], documents[1]);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(second.at(i).state, RowState::kAccepted) << Client(i);
}

// A key that refuses to sign, or a gateway that cannot be reached: the run stops once,
// says why, the row that met it failed, nothing more is sent and the rest stay not sent.
TEST_F(OfficeFiling, ASharedCauseStopsTheRunOnceAndNothingMoreIsSent) {
  class LockedKey final : public Signer {
   public:
    const std::string& CertificateDer() const override { return der_; }
    std::string SignSha256(std::string_view) override {
      throw SigningError(SigningError::Kind::kLocked, "PIN zablokowany");
    }

   private:
    std::string der_ = test::DerOf(test::SharedPki().signer.get());
  };
  struct Case {
    const char* name;
    bool lockedKey;
    std::size_t failing;  // the row that meets the cause
    std::string message;
  };
  for (const Case& c : {Case{"locked key", true, 0, "PIN zablokowany"},
                        Case{"gateway refuses", false, 3, "Bramka nie odpowiada (odmowa połączenia)"}}) {
    SCOPED_TRACE(c.name);
    gateway_.plans = {{"K03", Plan::kRefuse}};
    MakeClients(8, c.name);
    OfficeFilingRunner::Job job = Job(Mode::kSendAndFetch, 1);
    if (c.lockedKey) job.signer = std::make_shared<LockedKey>();
    const std::size_t before = gateway_.Requests().size();
    std::string stopped;
    const std::vector<Update> updates = Run(std::move(job), {}, &stopped);
    EXPECT_EQ(stopped, c.message);
    std::size_t saying = 0;
    for (const Update& update : updates) saying += update.message.find(c.message) != std::string::npos;
    EXPECT_EQ(saying, 1u);
    const auto last = LastOf(updates);
    ASSERT_TRUE(last.count(c.failing));
    EXPECT_EQ(last.at(c.failing).state, RowState::kFailed);
    EXPECT_EQ(last.at(c.failing).detail, c.message);
    EXPECT_EQ(last.size(), c.failing + 1);
    EXPECT_EQ(gateway_.Requests().size() - before, c.lockedKey ? 0u : 4u);  // the sends up to the refused one
    for (std::size_t i = c.failing; i < 8; ++i)
      EXPECT_EQ(ReadRowFiling(dirs_[i], kXml).state, RowState::kNotSent) << Client(i);
  }
}

// A row's own failure is that row's: a receipt that cannot be written, a record that
// cannot be written, a send that got no answer (the same bytes next time); the rest file.
TEST_F(OfficeFiling, ARowsOwnFailureIsItsRowAndTheRunGoesOn) {
  MakeClients(6);
  fs::create_directory(dirs_[2] / UpoFileName(kXml));
  fs::create_directory(dirs_[4] / RecordFileName(kXml));
  gateway_.plans = {{"K03", Plan::kCut}};
  const auto last = LastOf(Run(Job(Mode::kSendAndFetch, 2)));
  ASSERT_EQ(last.size(), 6u);
  ExpectLikeTheFiles(last);
  const RowState expected[] = {RowState::kAccepted, RowState::kAccepted, RowState::kFailed,
                               RowState::kSending,  RowState::kFailed,   RowState::kAccepted};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(last.at(i).state, expected[i]) << Client(i);
    if (expected[i] == RowState::kFailed) {
      EXPECT_FALSE(last.at(i).detail.empty()) << Client(i);
    }
  }
  EXPECT_EQ(ReadRowFiling(dirs_[2], kXml).state, RowState::kProcessing);  // accepted, its receipt asked again
  EXPECT_EQ(gateway_.Sends("K04"), 0);
  EXPECT_EQ(gateway_.Sends("K03"), 1 + kResendAttempts);

  // The next run: the receipt fetched, the unanswered send repeated with the same bytes.
  fs::remove(dirs_[2] / UpoFileName(kXml));
  gateway_.plans.clear();
  std::vector<std::string> cut;
  for (const auto& request : gateway_.Requests())
    if (request.client == "K03") cut.push_back(request.document);
  const auto again = LastOf(Run(Job(Mode::kSendAndFetch, 2)));
  EXPECT_EQ(again.at(2).state, RowState::kAccepted);
  EXPECT_EQ(again.at(3).state, RowState::kAccepted);
  EXPECT_EQ(gateway_.Sends("K02"), 1);
  const auto requests = gateway_.Requests();
  for (const auto& request : requests)
    if (request.client == "K03" && request.send) {
      EXPECT_EQ(request.document, cut.front());
    }
  EXPECT_TRUE(HasUpo(2) && HasUpo(3));
}

// kSend leaves the receipts for a later fetch once the wait is over; kFetchUpo then only
// asks, and sends nothing.
TEST_F(OfficeFiling, SendNowFetchTheReceiptsLater) {
  MakeClients(5);
  OfficeFilingRunner::Job job = Job(Mode::kSend, 4);
  job.options.wait = 0s;
  const auto sent = LastOf(Run(std::move(job)));
  ASSERT_EQ(sent.size(), 5u);
  ExpectLikeTheFiles(sent);
  for (const auto& [row, filing] : sent) EXPECT_EQ(filing.state, RowState::kProcessing) << Client(row);
  const std::size_t sends = gateway_.Requests().size();
  EXPECT_EQ(sends, 5u);
  const auto kept = LastOf(Run(Job(Mode::kSend, 4)));  // filed already: left as they are
  EXPECT_EQ(gateway_.Requests().size(), sends);
  for (const auto& [row, filing] : kept) EXPECT_EQ(FilingFields(filing), FilingFields(sent.at(row)));
  const auto fetched = LastOf(Run(Job(Mode::kFetchUpo, 4)));
  ExpectLikeTheFiles(fetched);
  for (const auto& [row, filing] : fetched) EXPECT_EQ(filing.state, RowState::kAccepted) << Client(row);
  for (const auto& request : gateway_.Requests())
    EXPECT_TRUE(request.send || request.refId == request.client + "-1");
  EXPECT_EQ(gateway_.Requests().size(), 10u);
}

// A refusal stands for the declaration it refused: sent again only once the declaration
// changed. A send left without an answer is never followed by a changed declaration
// without the user's word: that row fails and nothing is sent.
TEST_F(OfficeFiling, ARefusalStandsUntilTheDeclarationChanges) {
  MakeClients(3);
  gateway_.plans = {{"K00", Plan::kReject}, {"K01", Plan::kCut}};
  auto last = LastOf(Run(Job(Mode::kSendAndFetch, 2)));
  EXPECT_EQ(last.at(0).state, RowState::kRejected);
  EXPECT_EQ(last.at(1).state, RowState::kSending);
  EXPECT_EQ(last.at(2).state, RowState::kAccepted);
  const std::size_t before = gateway_.Requests().size();
  last = LastOf(Run(Job(Mode::kSend, 2)));  // nothing changed: only the cut send goes again
  EXPECT_EQ(last.at(0).state, RowState::kRejected);
  EXPECT_EQ(gateway_.Requests().size(), before + 1 + kResendAttempts);

  gateway_.plans.clear();
  for (const std::size_t i : {0, 1}) {
    test::WriteBytes(dirs_[i] / kXml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Deklaracja><Klient>" +
                                          Client(i) + "</Klient><Zmiana/></Deklaracja>\r\n");
  }
  EXPECT_EQ(ReadRowFiling(dirs_[0], kXml).state, RowState::kNotSent);
  EXPECT_EQ(ReadRowFiling(dirs_[1], kXml).state, RowState::kSending);
  const std::size_t sendsBefore = static_cast<std::size_t>(gateway_.Sends("K01"));
  last = LastOf(Run(Job(Mode::kSendAndFetch, 2)));
  ExpectLikeTheFiles(last);
  EXPECT_EQ(last.at(0).state, RowState::kAccepted);
  EXPECT_EQ(last.at(0).refId, "K00-2");
  EXPECT_EQ(ReadRecord(dirs_[0], kXml)->previousRefId, "K00-1");
  EXPECT_EQ(last.at(1).state, RowState::kFailed);
  EXPECT_NE(last.at(1).detail.find("--again"), std::string::npos) << last.at(1).detail;
  EXPECT_EQ(static_cast<std::size_t>(gateway_.Sends("K01")), sendsBefore);
  EXPECT_EQ(ReadRowFiling(dirs_[1], kXml).state, RowState::kSending);
}

// A receipt that does not count is its row's failure, never "przyjęta", and is kept aside;
// a declaration another program is filing now is its row's failure, and nothing of it is
// sent; the other rows go on.
TEST_F(OfficeFiling, AReceiptThatDoesNotMatchAndAFilingElsewhereAreTheirRowsOwn) {
  MakeClients(3);
  gateway_.plans = {{"K01", Plan::kNotAccepted}};
  const FilingLock elsewhere(dirs_[2], kXml);
  const auto last = LastOf(Run(Job(Mode::kSendAndFetch, 2)));
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last.at(0).state, RowState::kAccepted);
  EXPECT_EQ(last.at(1).state, RowState::kFailed);
  EXPECT_TRUE(last.at(1).detail.starts_with("UPO niezgodne: ")) << last.at(1).detail;
  EXPECT_FALSE(HasUpo(1));
  EXPECT_TRUE(fs::exists(dirs_[1] / MismatchedUpoFileName(kXml)));
  EXPECT_TRUE(ReadRowFiling(dirs_[1], kXml).detail.starts_with("UPO niezgodne: "));
  EXPECT_EQ(last.at(2).state, RowState::kFailed);
  EXPECT_NE(last.at(2).detail.find("z innego programu lub stanowiska"), std::string::npos)
      << last.at(2).detail;
  EXPECT_EQ(gateway_.Sends("K02"), 0);
  // Run again: the row with the receipt kept aside is asked nothing new and sent nothing.
  const std::size_t before = gateway_.Requests().size();
  const auto again = LastOf(Run(Job(Mode::kSend, 2)));
  EXPECT_EQ(again.at(1).state, RowState::kFailed);
  EXPECT_EQ(gateway_.Sends("K01"), 1);
  EXPECT_EQ(gateway_.Requests().size(), before);
}

// The runner says which ready rows a run takes, by what their filing shows: a send those
// never filed, left without an answer or failed in an earlier run; a fetch those still
// being processed. Rows not ready are never taken.
TEST(OfficeFilingTargets, ARunTakesTheReadyRowsItHasWorkFor) {
  const RowState states[] = {RowState::kNone,       RowState::kNotSent,  RowState::kSending,
                             RowState::kProcessing, RowState::kAccepted, RowState::kRejected,
                             RowState::kFailed};
  std::vector<BatchRow> rows;
  for (const RowState state : states) {
    for (const bool ready : {true, false}) {
      BatchRow row;
      row.dir = "k" + std::to_string(rows.size());
      row.kind = ready ? BatchRow::Kind::kReady : BatchRow::Kind::kSchemaMismatch;
      row.xml = kXml;
      row.filing.state = state;
      rows.push_back(row);
    }
  }
  struct Case {
    Mode mode;
    std::vector<RowState> taken;
  };
  const Case cases[] = {
      {Mode::kSend, {RowState::kNone, RowState::kNotSent, RowState::kSending, RowState::kFailed}},
      {Mode::kFetchUpo, {RowState::kProcessing}},
      {Mode::kSendAndFetch, std::vector<RowState>(std::begin(states), std::end(states))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    std::vector<RowState> taken;
    for (const FilingTarget& target : OfficeFilingRunner::TargetsOf(c.mode, rows, "/office")) {
      const BatchRow& row = rows.at(target.row);
      EXPECT_TRUE(row.Ready()) << row.dir;
      EXPECT_EQ(target.dir, fs::path("/office") / row.dir);
      EXPECT_EQ(target.xmlName, kXml);
      taken.push_back(row.filing.state);
    }
    EXPECT_EQ(taken, c.taken);
  }
}

}  // namespace
}  // namespace vat7
