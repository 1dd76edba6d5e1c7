// The office's filing run against a gateway in the test process: the requests at once,
// the order of what is due, cancel, a cause all rows share, a row's own failure, and each
// row's update against what its files say afterwards.

#include "session/office_filing.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "filing/secret.h"
#include "fixture.h"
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

auto Fields(const RowFiling& f) { return std::tie(f.state, f.status, f.refId, f.received, f.detail); }

class OfficeFiling : public ::testing::Test {
 protected:
  static std::shared_ptr<Signer> Key() {
    static const std::shared_ptr<Signer> key =
        OpenPkcs12(test::SharedPki().p12, Secret(test::SharedPki().password));
    return key;
  }

  void MakeClients(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const fs::path dir = base_.path() / ("klient " + Client(i));
      fs::create_directory(dir);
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

  // Runs the job to its end the way a window does (woken by notify, taking what waits);
  // during is called once with the runner after the first update.
  std::vector<Update> Run(OfficeFilingRunner::Job job, std::function<void(OfficeFilingRunner&)> during = {},
                          std::string* stopped = nullptr) {
    std::mutex mutex;
    std::condition_variable poked;
    bool woken = false;
    OfficeFilingRunner runner(std::move(job), [&] {
      {
        const std::lock_guard lock(mutex);
        woken = true;
      }
      poked.notify_one();
    });
    std::vector<Update> all;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!runner.Done() && std::chrono::steady_clock::now() < deadline) {
      {
        std::unique_lock lock(mutex);
        poked.wait_for(lock, 500ms, [&] { return woken; });
        woken = false;
      }
      for (Update& update : runner.Take()) all.push_back(std::move(update));
      if (during && !all.empty()) std::exchange(during, nullptr)(runner);
    }
    EXPECT_TRUE(runner.Done()) << "the run did not end";
    EXPECT_LE(runner.Finished(), runner.Count());
    if (stopped) *stopped = runner.Stopped();
    return all;
  }

  static std::map<std::size_t, RowFiling> LastOf(const std::vector<Update>& updates) {
    std::map<std::size_t, RowFiling> last;
    for (const Update& update : updates) last[update.row] = update.filing;
    return last;
  }

  // Each row's last update is what its files say (a failure's detail aside).
  void ExpectLikeTheFiles(const std::map<std::size_t, RowFiling>& last) {
    for (const auto& [row, filing] : last) {
      RowFiling read = ReadRowFiling(dirs_[row], kXml);
      if (filing.state == RowState::kFailed) continue;
      EXPECT_EQ(Fields(filing), Fields(read)) << Client(row);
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
  for (const auto& [row, filing] : again) EXPECT_EQ(Fields(filing), Fields(last.at(row))) << Client(row);
}

}  // namespace
}  // namespace vat7
