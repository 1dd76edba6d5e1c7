// The words of a filing's outcome: one place words every outcome for every place that
// shows it; what differs between the places is pinned by their own tests (vat7-cli send,
// the dialog, the office's rows), what must hold for all of them here.

#include "filing/outcome.h"

#include <gtest/gtest.h>

#include "common/cp1250.h"

namespace vat7 {
namespace {

using State = FilingOutcome::State;

constexpr FilingWording kEveryPlace[] = {
    FilingWording::kCommandLine, FilingWording::kDialog,          FilingWording::kDialogStep,
    FilingWording::kEarlierNote, FilingWording::kEarlierQuestion, FilingWording::kOfficeAfterSend,
    FilingWording::kOfficeLine,  FilingWording::kRowColumn,       FilingWording::kFailure,
};

// A refusal sent nothing: everywhere one error line that says so and why.
TEST(FilingWords, ARefusalIsOneErrorLineWithItsReasonEverywhere) {
  struct Case {
    SendRefusal refusal;
    std::string words;
  };
  const Case cases[] = {
      {{SendRefusal::Reason::kNotWritten, {}}, Cp("Nic nie wysłano: deklaracja nie została zapisana")},
      {{SendRefusal::Reason::kSchema, Cp("X.XML niezgodny ze schematem: pole P_10")},
       Cp("Nic nie wysłano: X.XML niezgodny ze schematem: pole P_10")},
      {{SendRefusal::Reason::kBuildError, {}},
       Cp("Nic nie wysłano: budowa deklaracji zakończyła się błędem")},
  };
  for (const Case& c : cases) {
    FilingOutcome refused;
    refused.state = State::kRefused;
    refused.refusal = c.refusal;
    EXPECT_TRUE(c.refusal.Refused());
    for (const FilingWording where : kEveryPlace) {
      SCOPED_TRACE(static_cast<int>(where));
      const std::vector<FilingLine> lines = FilingWords(refused, where);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].error);
      EXPECT_EQ(lines[0].text, c.words);
    }
  }
  EXPECT_FALSE(SendRefusal{}.Refused());
}

// The status line's marker is its caller's: no line's text starts with "! ", and an
// outcome the gateway did not end well is an error line wherever it is shown.
TEST(FilingWords, ErrorsAreValuesNotMarkedTexts) {
  FilingOutcome rejected;
  rejected.state = State::kRejected;
  rejected.status = 412;
  rejected.refId = "R1";
  rejected.detail = rejected.statusText = "nieprawidłowy NIP";
  FilingOutcome mismatch;
  mismatch.state = State::kFailed;
  mismatch.failure = FilingOutcome::Failure::kReceipt;
  mismatch.mismatch = "UPO mówi, że dokumentu nie przyjęto";
  mismatch.receipt.file = "X-UPO-NIEZGODNE.XML";
  FilingOutcome accepted;
  accepted.state = State::kAccepted;
  accepted.status = 200;
  accepted.refId = "R2";
  accepted.receipt.file = "X-UPO.XML";
  accepted.received = "2017-01-14";
  for (const FilingWording where : {FilingWording::kCommandLine, FilingWording::kDialog,
                                    FilingWording::kOfficeLine, FilingWording::kRowColumn}) {
    SCOPED_TRACE(static_cast<int>(where));
    for (const auto& [outcome, error] :
         {std::pair{rejected, true}, std::pair{mismatch, true}, std::pair{accepted, false}}) {
      const std::vector<FilingLine> lines = FilingWords(outcome, where);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].error, error) << lines[0].text;
      EXPECT_FALSE(lines[0].text.starts_with("! ")) << lines[0].text;
    }
  }
}

// vat7-cli says first that the reference number did not reach the record, then the
// outcome; the dialog says it in the outcome's one line.
TEST(FilingWords, AReferenceNumberNotRecordedIsSaidBeforeTheOutcomeOnTheCommandLine) {
  FilingOutcome failed;
  failed.state = State::kFailed;
  failed.failure = FilingOutcome::Failure::kAnswer;
  failed.status = 200;
  failed.refId = "R7";
  failed.recordError = Cp("brak miejsca na dysku");
  const std::vector<FilingLine> cli = FilingWords(failed, FilingWording::kCommandLine);
  ASSERT_EQ(cli.size(), 2u);
  EXPECT_TRUE(cli[0].error);
  EXPECT_NE(cli[0].text.find("R7"), std::string::npos);
  EXPECT_NE(cli[0].text.find(failed.recordError), std::string::npos);
  EXPECT_EQ(cli[1].text.find(failed.recordError), std::string::npos);
  const std::vector<FilingLine> dialog = FilingWords(failed, FilingWording::kDialog);
  ASSERT_EQ(dialog.size(), 1u);
  EXPECT_NE(dialog[0].text.find(failed.recordError), std::string::npos);
  // The row keeps the same in UTF-8.
  EXPECT_NE(FilingWords(failed, FilingWording::kFailure).at(0).text.find(Cp1250ToUtf8(failed.recordError)),
            std::string::npos);
}

// What the dialog shows is its status line's words, marked as an error where it is one,
// after the note of an earlier filing whose receipt was asked for instead.
TEST(FilingWords, TheDialogShowsItsStatusLineAfterTheNoteOfAnEarlierFiling) {
  for (const bool alreadyFiled : {false, true}) {
    for (const State state : {State::kProcessing, State::kRejected}) {
      FilingOutcome outcome;
      outcome.state = state;
      outcome.status = state == State::kRejected ? 412 : 301;
      outcome.refId = "R3";
      outcome.alreadyFiled = alreadyFiled;
      const FilingLine status = FilingWords(outcome, FilingWording::kDialog).at(0);
      const FilingLine shown = FilingWords(outcome, FilingWording::kDialogStep).at(0);
      EXPECT_EQ(shown.error, status.error);
      EXPECT_EQ(shown.text, (alreadyFiled ? Cp("Deklaracja była już wysłana; ") : std::string()) +
                                (status.error ? "! " : "") + status.text);
    }
  }
}

}  // namespace
}  // namespace vat7
