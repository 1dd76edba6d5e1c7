// The flow of a filing against a scripted gateway (no network, no waiting): the record at
// every step, the repeats with the same bytes, the receipt saved only after its record,
// and nothing secret left in the working directory.

#include "filing/filing.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <variant>

#include "common/cp1250.h"
#include "common/files.h"
#include "filing/amount_mask.h"
#include "filing/filing_lock.h"
#include "filing/soap.h"
#include "fixture.h"
#include "gateway_answers.h"

namespace vat7 {
namespace {

using namespace test::answers;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = FilingResult::Outcome;
using Signing = FilingRecord::Signing;

const std::string kXml = "VAT-7(17)-2016-09-00.XML";
const std::string kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Deklaracja>zażółć</Deklaracja>\r\n";
const std::string kAmount = "98765,43";  // stands for the secret inside the sent document

// A gateway that answers each request with the next step of its script.
struct ScriptedGateway {
  using Step = std::variant<std::string, NetworkError>;
  std::deque<Step> script;
  std::vector<std::pair<std::string, std::string>> requests;  // SOAPAction, body

  vat7::Transport Send() {
    return [this](const Gateway&, std::string_view action, std::string_view body) -> std::string {
      requests.emplace_back(action, body);
      if (script.empty()) throw NetworkError(NetworkError::Kind::kOther, false, "script ended");
      Step step = script.front();
      script.pop_front();
      if (auto* error = std::get_if<NetworkError>(&step)) throw *error;
      return std::get<std::string>(step);
    };
  }
  int Count(std::string_view action) const {
    int n = 0;
    for (const auto& r : requests) n += r.first == action;
    return n;
  }
  std::vector<std::string> Bodies(std::string_view action) const {
    std::vector<std::string> bodies;
    for (const auto& r : requests)
      if (r.first == action) bodies.push_back(r.second);
    return bodies;
  }
};

class FilingFlow : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteBytes(dir_.path() / kXml, kDeclaration); }

  FilingOptions Options() {
    FilingOptions options;
    options.gateway.url = "https://127.0.0.1:1/ok/uslugi/dokumenty";
    options.wait = 60s;
    options.transport = gateway_.Send();
    options.clock.now = [] { return std::chrono::system_clock::time_point{} + 1700000000s; };
    options.clock.sleep = [this](std::chrono::milliseconds ms) { sleeps_.push_back(ms); };
    options.progress = [this](const std::string& message) { progress_.push_back(message); };
    return options;
  }
  FilingDocument Document(Signing signing = Signing::kAuthorization) {
    return {dir_.path(), kXml, signing, [this](const std::string& declaration) {
              ++prepared_;
              EXPECT_EQ(declaration, test::ReadBytes(dir_.path() / kXml));
              return declaration + "<DaneAutoryzujace><Kwota>" + kAmount + "</Kwota>" +
                     std::to_string(prepared_) + "</DaneAutoryzujace>";
            }};
  }
  std::optional<FilingRecord> Record() { return ReadRecord(dir_.path(), kXml); }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void ExpectNoSecretStored() {
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(test::ReadBytes(entry.path()).find(kAmount), std::string::npos) << entry.path();
      }
    }
  }

  test::TempDir dir_;
  ScriptedGateway gateway_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::vector<std::string> progress_;
  int prepared_ = 0;
  const std::string send_ = "urn:sendUnsignDocument";
  const std::string upo_ = "urn:requestUPO";
};

TEST_F(FilingFlow, AcceptedAfterProcessingSavesTheReceiptBesideItsRecord) {
  gateway_.script = {SendAnswer("R1", 301, "w trakcie"), UpoAnswer(301, "w trakcie"),
                     UpoAnswer(302, "wstępnie"), UpoAnswer(200, "zakończone poprawnie", Receipt("R1"))};
  const FilingResult result = SendDeclaration(Document(), Options());
  EXPECT_EQ(result.outcome, Outcome::kAccepted);
  EXPECT_EQ(result.refId, "R1");
  EXPECT_EQ(result.status, 200);
  ASSERT_TRUE(result.upo.has_value());
  EXPECT_TRUE(result.upo->accepted);
  EXPECT_EQ(result.upoFile, "VAT-7(17)-2016-09-00-UPO.XML");
  EXPECT_EQ(test::ReadBytes(dir_.path() / result.upoFile), Receipt("R1"));
  const FilingRecord record = *Record();
  EXPECT_EQ(record.state, FilingRecord::State::kAnswered);
  EXPECT_EQ(record.refId, "R1");
  EXPECT_EQ(record.status, 200);
  EXPECT_EQ(record.upo, result.upoFile);
  EXPECT_EQ(record.declarationSha256, Sha256Hex(kDeclaration));
  EXPECT_EQ(record.time, "2023-11-14T22:13:20Z");
  // The first question a moment after the send, then longer waits.
  ASSERT_EQ(sleeps_.size(), 3u);
  EXPECT_GE(sleeps_[0], 1000ms);
  EXPECT_LE(sleeps_[0], 2000ms);
  EXPECT_GT(sleeps_[2], sleeps_[1]);
  EXPECT_EQ(gateway_.Count(send_), 1);
  EXPECT_EQ(gateway_.Count(upo_), 3);
  EXPECT_EQ(Files(), (std::vector<std::string>{"VAT-7(17)-2016-09-00-UPO.XML",
                                               "VAT-7(17)-2016-09-00-WYSYLKA.TXT", kXml}));
  ExpectNoSecretStored();
}

TEST_F(FilingFlow, ResendAndCutRepeatTheSameBytesWithoutMakingThemAgain) {
  const std::vector<ScriptedGateway::Step> first[] = {
      {SendAnswer("", 101, "Proszę o ponowne przesłanie")},
      {NetworkError(NetworkError::Kind::kCut, true, "cut")},
      {NetworkError(NetworkError::Kind::kTimeout, true, "slow"), SendAnswer("", 101, "again")},
  };
  for (const auto& before : first) {
    SetUp();
    fs::remove(dir_.path() / RecordFileName(kXml));
    gateway_ = {};
    prepared_ = 0;
    gateway_.script.assign(before.begin(), before.end());
    gateway_.script.push_back(SendAnswer("R2", 200, "Przesłałeś duplikat"));
    gateway_.script.push_back(UpoAnswer(200, "duplikat", Receipt("R1")));
    const FilingResult result = SendDeclaration(Document(Signing::kPkcs12), Options());
    EXPECT_EQ(result.outcome, Outcome::kAccepted);
    EXPECT_EQ(result.refId, "R2");
    EXPECT_EQ(prepared_, 1);
    const std::vector<std::string> sent = gateway_.Bodies("urn:sendDocument");
    ASSERT_EQ(sent.size(), before.size() + 1);
    for (const std::string& body : sent) EXPECT_EQ(body, sent.front());
    // The kept signed document is gone once the gateway answered.
    EXPECT_FALSE(fs::exists(dir_.path() / PendingDocumentFileName(kXml)));
  }
}

TEST_F(FilingFlow, NothingIsRecordedWhenTheRequestNeverReachedTheGateway) {
  gateway_.script = {NetworkError(NetworkError::Kind::kRefused, false, "refused")};
  EXPECT_THROW(SendDeclaration(Document(Signing::kPkcs11), Options()), NetworkError);
  EXPECT_EQ(Files(), std::vector<std::string>{kXml});
  EXPECT_EQ(gateway_.requests.size(), 1u);
}

TEST_F(FilingFlow, ASendingWithoutAnswerIsResentWithTheKeptBytesNextTime) {
  for (int i = 0; i <= kResendAttempts; ++i)
    gateway_.script.push_back(NetworkError(NetworkError::Kind::kTimeout, true, "slow"));
  EXPECT_THROW(SendDeclaration(Document(Signing::kPkcs12), Options()), NetworkError);
  FilingRecord record = *Record();
  EXPECT_EQ(record.state, FilingRecord::State::kSending);
  EXPECT_EQ(record.refId, "");
  EXPECT_EQ(record.pendingDocument, PendingDocumentFileName(kXml));
  const std::string kept = test::ReadBytes(dir_.path() / record.pendingDocument);
  const std::string firstBody = gateway_.Bodies("urn:sendDocument").front();
  // upo has nothing to ask for yet.
  EXPECT_THROW(FetchUpo(dir_.path(), kXml, Options()), FilingError);

  // The next run sends the kept bytes; nothing is signed anew.
  gateway_ = {};
  gateway_.script = {SendAnswer("R3", 301, "w trakcie"), UpoAnswer(200, "ok", Receipt("R3"))};
  const FilingResult result = SendDeclaration(Document(Signing::kPkcs12), Options());
  EXPECT_EQ(result.outcome, Outcome::kAccepted);
  EXPECT_EQ(prepared_, 1);
  EXPECT_EQ(gateway_.Bodies("urn:sendDocument").front(), firstBody);
  EXPECT_NE(kept.find("DaneAutoryzujace"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.path() / PendingDocumentFileName(kXml)));
}

// While an earlier sending may have reached the gateway, nothing but its own bytes goes:
// the kept document is sent whatever way of signing is chosen now; a kept document that
// cannot be read, or another way than the authorization data sent before, sends nothing
// unless the user files anew (again).
TEST_F(FilingFlow, OnlyTheSameBytesFollowASendingThatMayHaveReachedTheGateway) {
  struct Case {
    const char* what;
    Signing first, next;
    bool keptRemoved, again;
    bool sent;       // the next run sends a document
    bool sameBytes;  // ... the one sent first
  };
  const Case cases[] = {
      {"the kept document, signed another way now", Signing::kPkcs12, Signing::kPkcs11, false, false, true,
       true},
      {"the kept document gone", Signing::kPkcs12, Signing::kPkcs12, true, false, false, false},
      {"the kept document gone, filed anew", Signing::kPkcs12, Signing::kPkcs12, true, true, true, false},
      {"authorization data, then a signature", Signing::kAuthorization, Signing::kPkcs12, false, false, false,
       false},
      {"authorization data, then a signature, filed anew", Signing::kAuthorization, Signing::kPkcs12, false,
       true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (const std::string& name : Files())
      if (name != kXml) fs::remove(dir_.path() / name);
    gateway_ = {};
    prepared_ = 0;
    for (int i = 0; i <= kResendAttempts; ++i)
      gateway_.script.push_back(NetworkError(NetworkError::Kind::kCut, true, "cut"));
    EXPECT_THROW(SendDeclaration(Document(c.first), Options()), NetworkError);
    ASSERT_EQ(Record()->state, FilingRecord::State::kSending);
    const std::string firstBody = gateway_.requests.front().second;
    if (c.keptRemoved) fs::remove(dir_.path() / PendingDocumentFileName(kXml));

    gateway_ = {};
    gateway_.script = {SendAnswer("R5", 301, "w trakcie"), UpoAnswer(200, "ok", Receipt("R5"))};
    FilingOptions options = Options();
    options.sendAnew = c.again;
    if (c.sent) {
      EXPECT_EQ(SendDeclaration(Document(c.next), options).outcome, Outcome::kAccepted);
      ASSERT_FALSE(gateway_.requests.empty());
      EXPECT_EQ(gateway_.requests.front().second == firstBody, c.sameBytes);
      EXPECT_EQ(prepared_, c.sameBytes ? 1 : 2);
    } else {
      EXPECT_THROW(SendDeclaration(Document(c.next), options), FilingError);
      EXPECT_TRUE(gateway_.requests.empty());
      EXPECT_EQ(prepared_, 1);
      EXPECT_EQ(Record()->state, FilingRecord::State::kSending);
    }
  }
}

// A request that took longer than connecting may (a gateway trickling its answer until the
// deadline) is not repeated in the same run: the record keeps the document for the next
// filing, so one filing never takes several request deadlines.
TEST_F(FilingFlow, ASlowFailureIsLeftToTheNextFilingAndAQuickOneRepeated) {
  for (const auto took : {20s, 1s}) {
    SCOPED_TRACE(took.count());
    SetUp();
    for (const std::string& name : Files())
      if (name != kXml) fs::remove(dir_.path() / name);
    gateway_ = {};
    prepared_ = 0;
    gateway_.script = {NetworkError(NetworkError::Kind::kTimeout, true, "slow"),
                       SendAnswer("R6", 301, "w trakcie"), UpoAnswer(200, "ok", Receipt("R6"))};
    FilingOptions options = Options();
    options.gateway.connectTimeout = 15s;
    auto now = std::make_shared<std::chrono::system_clock::time_point>(
        std::chrono::system_clock::time_point{} + 1700000000s);
    options.clock.now = [now, took] { return *now += took; };
    if (took >= options.gateway.connectTimeout) {
      EXPECT_THROW(SendDeclaration(Document(Signing::kPkcs12), options), NetworkError);
      EXPECT_EQ(gateway_.requests.size(), 1u);
      EXPECT_EQ(Record()->state, FilingRecord::State::kSending);
      EXPECT_TRUE(fs::exists(dir_.path() / PendingDocumentFileName(kXml)));
    } else {
      EXPECT_EQ(SendDeclaration(Document(Signing::kPkcs12), options).outcome, Outcome::kAccepted);
      EXPECT_EQ(gateway_.Count("urn:sendDocument"), 2);
    }
  }
}

// A program killed after it recorded the answer and before it removed the kept signed
// document leaves that file behind; the next question for the receipt removes it.
TEST_F(FilingFlow, ASignedDocumentLeftAfterTheAnswerWasRecordedGoesWithTheNextQuestion) {
  gateway_.script = {SendAnswer("R1", 301, "w trakcie"), UpoAnswer(301, "w trakcie")};
  FilingOptions options = Options();
  options.wait = 1s;
  EXPECT_EQ(SendDeclaration(Document(), options).outcome, Outcome::kProcessing);
  const fs::path left = dir_.path() / PendingDocumentFileName(kXml);
  for (const bool fetch : {true, false}) {
    SCOPED_TRACE(fetch ? "upo" : "send");
    test::WriteBytes(left, "<Podpisany/>");
    gateway_.script = {UpoAnswer(302, "w trakcie")};
    const FilingResult asked =
        fetch ? FetchUpo(dir_.path(), kXml, options) : SendDeclaration(Document(), options);
    EXPECT_EQ(asked.outcome, Outcome::kProcessing);
    EXPECT_FALSE(fs::exists(left));
  }
  EXPECT_EQ(gateway_.Count(send_), 1);
}

TEST_F(FilingFlow, AFiledDeclarationIsAskedForItsReceiptNotSentAgainUnlessAgain) {
  gateway_.script = {SendAnswer("R1", 301, "w trakcie"), UpoAnswer(301, "w trakcie")};
  FilingOptions options = Options();
  options.wait = 1s;
  EXPECT_EQ(SendDeclaration(Document(), options).outcome, Outcome::kProcessing);

  gateway_.script = {UpoAnswer(200, "ok", Receipt("R1"))};
  const FilingResult asked = SendDeclaration(Document(), Options());
  EXPECT_TRUE(asked.alreadyFiled);
  EXPECT_EQ(asked.outcome, Outcome::kAccepted);
  EXPECT_EQ(gateway_.Count(send_), 1);
  EXPECT_EQ(prepared_, 1);

  options = Options();
  options.sendAnew = true;
  gateway_.script = {SendAnswer("R9", 301, "w trakcie"), UpoAnswer(200, "ok", Receipt("R9"))};
  const FilingResult again = SendDeclaration(Document(), options);
  EXPECT_FALSE(again.alreadyFiled);
  EXPECT_EQ(again.refId, "R9");
  EXPECT_EQ(gateway_.Count(send_), 2);
  EXPECT_EQ(Record()->previousRefId, "R1");
}

// One rule says whether an earlier filing stands, for the flow and for the window's dialog
// that asks before filing anew: answered with a reference number, and not rejected.
TEST_F(FilingFlow, AnEarlierFilingStandsWhenAnsweredWithAReferenceNumberAndNotRejected) {
  using RecordState = FilingRecord::State;
  struct Case {
    RecordState state;
    const char* refId;
    int status;
    bool stands;
  };
  const Case cases[] = {
      {RecordState::kAnswered, "R1", 200, true},  {RecordState::kAnswered, "R1", 301, true},
      {RecordState::kAnswered, "R1", 500, true},  {RecordState::kAnswered, "R1", 412, false},
      {RecordState::kAnswered, "R1", 499, false}, {RecordState::kAnswered, "", 200, false},
      {RecordState::kSending, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.refId) + " " + std::to_string(c.status));
    for (const std::string& name : Files())
      if (name != kXml) fs::remove(dir_.path() / name);
    FilingRecord record;
    record.state = c.state;
    record.refId = c.refId;
    record.status = c.status;
    record.declarationSha256 = Sha256Hex(kDeclaration);
    EXPECT_EQ(EarlierFilingStands(record), c.stands);
    WriteRecord(dir_.path(), kXml, record);
    // The flow follows it: a filing that stands is asked for its receipt, never sent.
    gateway_ = {};
    gateway_.script = {SendAnswer("R2", 301, "w trakcie"), UpoAnswer(301, "w trakcie")};
    if (c.stands) gateway_.script.pop_front();
    FilingOptions options = Options();
    options.returnAfterSend = true;
    options.wait = 0s;
    const FilingResult result = SendDeclaration(Document(), options);
    EXPECT_EQ(result.alreadyFiled, c.stands);
    EXPECT_EQ(gateway_.Count(send_), c.stands ? 0 : 1);
  }
}

TEST_F(FilingFlow, ARejectionIsShownWithoutReceiptAndMayBeSentCorrected) {
  gateway_.script = {SendAnswer("R1", 301, "w trakcie"), UpoAnswer(414, "błąd w danych autoryzujących")};
  const FilingResult result = SendDeclaration(Document(), Options());
  EXPECT_EQ(result.outcome, Outcome::kRejected);
  EXPECT_EQ(result.status, 414);
  EXPECT_EQ(result.statusText, "błąd w danych autoryzujących");
  EXPECT_FALSE(result.meaning.empty());
  EXPECT_FALSE(fs::exists(dir_.path() / UpoFileName(kXml)));
  EXPECT_EQ(Record()->status, 414);
  // A rejected filing filed nothing: the next send goes out without --again.
  gateway_.script = {SendAnswer("R2", 301, "w trakcie"), UpoAnswer(200, "ok", Receipt("R2"))};
  EXPECT_EQ(SendDeclaration(Document(), Options()).outcome, Outcome::kAccepted);
  EXPECT_EQ(prepared_, 2);
}

TEST_F(FilingFlow, AGatewayTextQuotingTheIncomeAmountNeverShowsItForAuthorizationData) {
  // The gateway's schema complaint quotes the value it refused: the amount itself.
  const std::string quoted = "Kwota: wartość '98765.43' niezgodna ze schematem";
  gateway_.script = {SendAnswer("R1", 301, "w trakcie"), UpoAnswer(401, quoted)};
  const FilingResult result = SendDeclaration(Document(), Options());
  EXPECT_EQ(result.status, 401);
  EXPECT_EQ(result.statusText, "Kwota: wartość '***' niezgodna ze schematem");
  for (const std::string& line : progress_) EXPECT_EQ(line.find("98765"), std::string::npos) << line;
  EXPECT_EQ(test::ReadBytes(dir_.path() / RecordFileName(kXml)).find("98765"), std::string::npos);
  // A later question for the receipt of the same filing hides it as well.
  gateway_.script = {UpoAnswer(401, quoted)};
  EXPECT_EQ(FetchUpo(dir_.path(), kXml, Options()).statusText, "Kwota: wartość '***' niezgodna ze schematem");
  // A signed declaration has no secret: its amounts stay as the gateway quotes them.
  test::WriteBytes(dir_.path() / kXml, kDeclaration + " ");
  gateway_.script = {SendAnswer("R2", 301, "w trakcie"), UpoAnswer(401, quoted)};
  EXPECT_EQ(SendDeclaration(Document(Signing::kPkcs12), Options()).statusText, quoted);
}

TEST_F(FilingFlow, TheWaitForTheReceiptEndsAtItsLimit) {
  gateway_.script = {SendAnswer("R1", 301, "w trakcie")};
  for (int i = 0; i < 50; ++i) gateway_.script.push_back(UpoAnswer(301, "w trakcie"));
  FilingOptions options = Options();
  options.wait = 20s;
  const FilingResult result = SendDeclaration(Document(), options);
  EXPECT_EQ(result.outcome, Outcome::kProcessing);
  std::chrono::milliseconds total{0};
  for (auto s : sleeps_) total += s;
  EXPECT_LE(total, 20s);
  EXPECT_GE(total, 10s);
  EXPECT_EQ(Record()->status, 301);
  EXPECT_EQ(Record()->refId, "R1");
}

TEST_F(FilingFlow, NoReceiptWithoutItsRecordAndNoHalfWrittenFile) {
  // The receipt cannot be written (a directory stands under its name): the record already
  // names it with status 200, no other file is left, and upo later asks again.
  fs::create_directory(dir_.path() / UpoFileName(kXml));
  gateway_.script = {SendAnswer("R1", 301, "w trakcie"), UpoAnswer(200, "ok", Receipt("R1"))};
  EXPECT_THROW(SendDeclaration(Document(), Options()), IoError);
  EXPECT_EQ(Record()->status, 200);
  EXPECT_EQ(Record()->refId, "R1");
  EXPECT_EQ(Files(), (std::vector<std::string>{UpoFileName(kXml), RecordFileName(kXml), kXml}));
  fs::remove(dir_.path() / UpoFileName(kXml));
  gateway_.script = {UpoAnswer(200, "ok", Receipt("R1"))};
  EXPECT_EQ(FetchUpo(dir_.path(), kXml, Options()).outcome, Outcome::kAccepted);
  EXPECT_EQ(test::ReadBytes(dir_.path() / UpoFileName(kXml)), Receipt("R1"));
}

TEST_F(FilingFlow, ARecordThatCannotBeWrittenStopsTheSendBeforeAnyByte) {
  fs::create_directory(dir_.path() / RecordFileName(kXml));
  gateway_.script = {SendAnswer("R1", 301, "w trakcie")};
  EXPECT_THROW(SendDeclaration(Document(), Options()), IoError);
  EXPECT_TRUE(gateway_.requests.empty());
}

TEST_F(FilingFlow, AChangedDeclarationAfterAnUnansweredSendingNeedsAgain) {
  gateway_.script = {NetworkError(NetworkError::Kind::kCut, true, "cut")};
  for (int i = 0; i < kResendAttempts; ++i)
    gateway_.script.push_back(NetworkError(NetworkError::Kind::kCut, true, "cut"));
  EXPECT_THROW(SendDeclaration(Document(), Options()), NetworkError);
  test::WriteBytes(dir_.path() / kXml, kDeclaration + "<!-- changed -->");
  const std::size_t before = gateway_.requests.size();
  EXPECT_THROW(SendDeclaration(Document(), Options()), FilingError);
  EXPECT_EQ(gateway_.requests.size(), before);
  FilingOptions options = Options();
  options.sendAnew = true;
  gateway_.script = {SendAnswer("R5", 301, "w trakcie"), UpoAnswer(200, "ok", Receipt("R5"))};
  EXPECT_EQ(SendDeclaration(Document(), options).outcome, Outcome::kAccepted);
  EXPECT_EQ(Record()->declarationSha256, Sha256Hex(kDeclaration + "<!-- changed -->"));
  ExpectNoSecretStored();
}

TEST_F(FilingFlow, AQuestionForTheReceiptWithoutAnswerIsAskedAgainWithinTheWait) {
  gateway_.script = {SendAnswer("R1", 301, "w trakcie"), NetworkError(NetworkError::Kind::kCut, true, "cut"),
                     UpoAnswer(200, "ok", Receipt("R1"))};
  EXPECT_EQ(SendDeclaration(Document(), Options()).outcome, Outcome::kAccepted);
  EXPECT_EQ(gateway_.Count(send_), 1);
  // With no time left the failure is the outcome; the record keeps the reference number.
  gateway_.script = {NetworkError(NetworkError::Kind::kTimeout, true, "slow")};
  FilingOptions options = Options();
  options.wait = 0s;
  EXPECT_THROW(FetchUpo(dir_.path(), kXml, options), NetworkError);
  EXPECT_EQ(Record()->refId, "R1");
}

TEST_F(FilingFlow, UpoOfADeclarationNeverSentIsAnError) {
  EXPECT_THROW(FetchUpo(dir_.path(), kXml, Options()), FilingError);
  EXPECT_TRUE(gateway_.requests.empty());
}

// A caller with its own schedule: the send returns with the gateway's answer, and each
// question it makes later is one request, at once.
TEST_F(FilingFlow, ReturnAfterSendLeavesTheQuestionsToTheCallerOneAtATime) {
  FilingOptions options = Options();
  options.returnAfterSend = true;
  options.wait = 0s;
  gateway_.script = {SendAnswer("R1", 301, "w trakcie")};
  FilingResult result = SendDeclaration(Document(), options);
  EXPECT_EQ(result.outcome, Outcome::kProcessing);
  EXPECT_EQ(result.refId, "R1");
  EXPECT_EQ(Record()->refId, "R1");
  EXPECT_EQ(Record()->state, FilingRecord::State::kAnswered);
  EXPECT_EQ(gateway_.Count(upo_), 0);
  gateway_.script = {UpoAnswer(302, "wstępnie"), UpoAnswer(200, "ok", Receipt("R1"))};
  EXPECT_EQ(FetchUpo(dir_.path(), kXml, options).outcome, Outcome::kProcessing);
  EXPECT_EQ(Record()->status, 302);
  EXPECT_EQ(FetchUpo(dir_.path(), kXml, options).outcome, Outcome::kAccepted);
  EXPECT_EQ(gateway_.Count(upo_), 2);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_EQ(test::ReadBytes(dir_.path() / UpoFileName(kXml)), Receipt("R1"));
  // The schedule: a moment after the send, then doubling up to the longest wait.
  std::vector<std::chrono::milliseconds> waits{UpoWaitAfter(0ms)};
  while (waits.size() < 7) waits.push_back(UpoWaitAfter(waits.back()));
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1500ms, 3s, 6s, 12s, 24s, 30s, 30s}));
}

// Whatever comes back once the request may have reached the gateway, the record stays
// "being sent" with the kept document, and the next send repeats exactly those bytes.
TEST_F(FilingFlow, AnAnswerThatCannotBeReadKeepsTheSendingAndTheNextSendRepeatsTheBytes) {
  const struct {
    const char* name;
    ScriptedGateway::Step answer;
  } cases[] = {
      {"empty 200", std::string()},
      {"HTML page", std::string("<html><body><h1>502 Bad Gateway</h1></body></html>")},
      {"SOAP fault", Envelope("<soapenv:Fault><faultcode>soapenv:Server</faultcode><faultstring>awaria"
                              "</faultstring></soapenv:Fault>")},
      {"no reference number", SendAnswer("", 200, "przyjęto")},
      {"cut body", SendAnswer("R1", 301, "w trakcie").substr(0, 120)},
  };
  for (const Signing signing : {Signing::kPkcs12, Signing::kAuthorization}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (signing == Signing::kPkcs12 ? " pkcs12" : " authorization"));
      fs::remove(dir_.path() / RecordFileName(kXml));
      fs::remove(dir_.path() / PendingDocumentFileName(kXml));
      gateway_ = {};
      prepared_ = 0;
      gateway_.script = {c.answer};
      try {
        const FilingResult result = SendDeclaration(Document(signing), Options());
        EXPECT_EQ(result.outcome, Outcome::kFailed);
        EXPECT_EQ(result.refId, "");
      } catch (const NetworkError&) {
        ADD_FAILURE() << "no network error here";
      } catch (const FilingError& e) {
        EXPECT_NE(std::string(e.what()).find("te same dane"), std::string::npos) << e.what();
      }
      ASSERT_TRUE(Record().has_value());
      EXPECT_EQ(Record()->state, FilingRecord::State::kSending);
      EXPECT_EQ(Record()->refId, "");
      EXPECT_EQ(fs::exists(dir_.path() / PendingDocumentFileName(kXml)), signing == Signing::kPkcs12);
      // Without --again the next send repeats: the kept signed bytes (nothing signed anew),
      // or for authorization data the same document made again from the same declaration.
      gateway_.script = {SendAnswer("R2", 301, "w trakcie"), UpoAnswer(200, "ok", Receipt("R2"))};
      EXPECT_EQ(SendDeclaration(Document(signing), Options()).outcome, Outcome::kAccepted);
      const std::vector<std::string> sent =
          gateway_.Bodies(signing == Signing::kPkcs12 ? "urn:sendDocument" : "urn:sendUnsignDocument");
      ASSERT_EQ(sent.size(), 2u);
      if (signing == Signing::kPkcs12) {
        EXPECT_EQ(sent[1], sent[0]);
        EXPECT_EQ(prepared_, 1);
      } else {
        EXPECT_EQ(prepared_, 2);  // the amount typed again; the declaration checked unchanged
      }
      EXPECT_FALSE(fs::exists(dir_.path() / PendingDocumentFileName(kXml)));
      ExpectNoSecretStored();
    }
  }
}

// A receipt counts only when it names this filing, says accepted and its signature holds;
// any other is kept aside, never as the receipt, and shown as not matching.
TEST_F(FilingFlow, AReceiptThatDoesNotMatchIsKeptAsideAndNeverCountsAsAccepted) {
  const std::string aside = MismatchedUpoFileName(kXml);
  const struct {
    const char* name;
    std::string upo;
    const char* words;
  } cases[] = {
      {"not accepted", Receipt("R1", {.accepted = false}), "nie przyjęto"},
      {"another reference number", Receipt("R7"), "R7"},
      {"signature broken", Receipt("R1", {.brokenSignature = true}), "podpis UPO"},
      {"no signature",
       Receipt("R1").substr(Receipt("R1").find("<Potwierdzenie>"),
                            Receipt("R1").find("</ds:Object>") - Receipt("R1").find("<Potwierdzenie>")),
       "podpis UPO"},
      {"no receipt", "<html>nie</html>", "poświadczenie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : {RecordFileName(kXml), UpoFileName(kXml), aside})
      fs::remove(dir_.path() / name);
    gateway_ = {};
    gateway_.script = {SendAnswer("R1", 301, "w trakcie"), UpoAnswer(200, "ok", c.upo)};
    const FilingResult result = SendDeclaration(Document(), Options());
    EXPECT_EQ(result.outcome, Outcome::kReceiptMismatch);
    EXPECT_NE(result.mismatch.find(c.words), std::string::npos) << result.mismatch;
    EXPECT_EQ(result.upoFile, aside);
    EXPECT_FALSE(fs::exists(dir_.path() / UpoFileName(kXml)));
    EXPECT_EQ(test::ReadBytes(dir_.path() / aside), c.upo);
    EXPECT_EQ(Record()->upo, "");
    EXPECT_EQ(Record()->mismatchedUpo, aside);
    // The gateway's digest of a document with the income amount is never shown.
    if (result.upo) EXPECT_EQ(result.upo->documentDigest, "");
    for (const std::string& line : progress_) EXPECT_EQ(line.find("abc"), std::string::npos) << line;
    // A later question that brings the right receipt saves it and puts the other away.
    gateway_.script = {UpoAnswer(200, "ok", Receipt("R1"))};
    const FilingResult later = FetchUpo(dir_.path(), kXml, Options());
    EXPECT_EQ(later.outcome, Outcome::kAccepted);
    EXPECT_EQ(later.upoSigner, "Bramka testowa UPO");
    EXPECT_FALSE(fs::exists(dir_.path() / aside));
    EXPECT_EQ(Record()->mismatch, "");
  }
  // A signed declaration's receipt that does not match shows its digest.
  for (const std::string& name : {RecordFileName(kXml), aside}) fs::remove(dir_.path() / name);
  gateway_ = {};
  gateway_.script = {SendAnswer("R1", 301, "w trakcie"),
                     UpoAnswer(200, "ok", Receipt("R1", {.accepted = false}))};
  const FilingResult signedResult = SendDeclaration(Document(Signing::kPkcs12), Options());
  EXPECT_EQ(signedResult.outcome, Outcome::kReceiptMismatch);
  ASSERT_TRUE(signedResult.upo.has_value());
  EXPECT_EQ(signedResult.upo->documentDigest, "abc");
  // The receipt of a duplicate is the original's, with the original's number.
  gateway_ = {};
  fs::remove(dir_.path() / RecordFileName(kXml));
  gateway_.script = {SendAnswer("R2", 200, "Przesłałeś duplikat, pobrane UPO dotyczy oryginału"),
                     UpoAnswer(200, "ok", Receipt("R1"))};
  EXPECT_EQ(SendDeclaration(Document(), Options()).outcome, Outcome::kAccepted);
}

TEST_F(FilingFlow, TheReferenceNumberReachesTheCallerWhenTheRecordCannotBeSaved) {
  // The record's name taken by a non-empty directory once the request left: the answer's
  // record cannot replace it.
  const fs::path record = dir_.path() / RecordFileName(kXml);
  vat7::Transport send = gateway_.Send();
  gateway_.script = {SendAnswer("R4", 301, "w trakcie")};
  FilingOptions options = Options();
  options.transport = [&](const Gateway& g, std::string_view action, std::string_view body) {
    fs::remove(record);
    fs::create_directories(record / "zajete");
    return send(g, action, body);
  };
  const FilingResult result = SendDeclaration(Document(Signing::kPkcs12), options);
  EXPECT_EQ(result.refId, "R4");
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_FALSE(result.recordError.empty());
  bool told = false;
  for (const std::string& line : progress_) told = told || line.find("R4") != std::string::npos;
  EXPECT_TRUE(told);
  // The kept document stays, so the next send repeats the same bytes.
  EXPECT_TRUE(fs::exists(dir_.path() / PendingDocumentFileName(kXml)));
}

TEST_F(FilingFlow, OneFilingOfADeclarationAtATime) {
  {
    const FilingLock held(dir_.path(), kXml);
    gateway_.script = {SendAnswer("R1", 301, "w trakcie")};
    try {
      SendDeclaration(Document(), Options());
      ADD_FAILURE() << "sent while another filing held the lock";
    } catch (const FilingError& e) {
      EXPECT_NE(std::string(e.what()).find(Cp("z innego programu lub stanowiska")), std::string::npos);
    }
    EXPECT_THROW(FetchUpo(dir_.path(), kXml, Options()), FilingError);
    EXPECT_TRUE(gateway_.requests.empty());
    EXPECT_EQ(prepared_, 0);  // the secret is not even asked for
  }
  // Given back, the lock file is gone and the next filing takes it.
  EXPECT_FALSE(fs::exists(dir_.path() / LockFileName(kXml)));
  gateway_.script = {SendAnswer("R1", 301, "w trakcie"), UpoAnswer(200, "ok", Receipt("R1"))};
  EXPECT_EQ(SendDeclaration(Document(), Options()).outcome, Outcome::kAccepted);
  EXPECT_FALSE(fs::exists(dir_.path() / LockFileName(kXml)));
}

// The amount in any spelling, and any decimal amount, in one pass over any text.
TEST(HideAmounts, EverySpellingOfTheAmountAndNothingElse) {
  const struct {
    std::string text, hidden;
  } cases[] = {
      {"kwota 54321,00 zła", "kwota *** zła"},
      {"kwota 54321.00", "kwota ***"},
      {"kwota 54 321,00", "kwota ***"},
      {"kwota 54\xC2\xA0"
       "321,00",
       "kwota ***"},
      {"kwota 54.321,00", "kwota ***"},
      {"kwota 54321 zł", "kwota *** zł"},
      {"kwota '54 321'", "kwota '***'"},
      {"1 54321 2", "***"},                   // inside a longer run of numbers: the run hidden
      {"inna 12,5 kwota", "inna *** kwota"},  // any decimal amount
      {"NIP 7251801126, status 401", "NIP 7251801126, status 401"},
      {"543210 i 5432", "543210 i 5432"},
      {"data 2016-12-31", "data 2016-12-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(HideAmounts(c.text, "54321.00"), c.hidden) << c.text;
  EXPECT_EQ(HideAmounts("kwota 54321 i 1,5"), "kwota 54321 i ***");  // amount unknown: decimals only
}

TEST_F(FilingFlow, AStatusTextOf200000DigitsIsShownHiddenWithoutEndingTheProgram) {
  const std::string digits(200000, '7');
  gateway_.script = {SendAnswer("R1", 301, digits + ",00"), UpoAnswer(401, digits + " kwota 98765,43")};
  const FilingResult result = SendDeclaration(Document(), Options());
  EXPECT_EQ(result.status, 401);
  EXPECT_TRUE(result.statusText == digits + " kwota ***") << result.statusText.substr(199990);
  EXPECT_TRUE(Record()->statusText == digits + " kwota ***");
}

// A SOAP fault's text is the gateway's words too: hidden before it is shown.
TEST_F(FilingFlow, ASoapFaultQuotingTheAmountNeverShowsIt) {
  gateway_.script = {
      Envelope("<soapenv:Fault><faultcode>soapenv:Client</faultcode><faultstring>Kwota 98765 43 "
               "98 765,43 niezgodna</faultstring></soapenv:Fault>")};
  try {
    SendDeclaration(Document(), Options());
    ADD_FAILURE() << "no fault";
  } catch (const FilingError& e) {
    EXPECT_EQ(std::string(e.what()).find("98"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vat7
