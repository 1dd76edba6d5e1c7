#include "filing/gateway_status.h"

#include <gtest/gtest.h>

#include <set>

#include "common/cp1250.h"

namespace vat7 {
namespace {

TEST(KindOf, FollowsTheGroupsOfTheStatusNumbers) {
  const struct {
    int status;
    StatusKind kind;
  } cases[] = {
      {100, StatusKind::kResend},     {101, StatusKind::kResend},     {199, StatusKind::kResend},
      {200, StatusKind::kDone},       {299, StatusKind::kDone},       {300, StatusKind::kProcessing},
      {303, StatusKind::kProcessing}, {399, StatusKind::kProcessing}, {400, StatusKind::kRejected},
      {422, StatusKind::kRejected},   {499, StatusKind::kRejected},   {99, StatusKind::kUnknown},
      {500, StatusKind::kUnknown},    {0, StatusKind::kUnknown},      {-200, StatusKind::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOf(c.status), c.kind) << c.status;
}

TEST(StatusMeaning, GivesEveryListedStatusItsOwnPolishText) {
  // The statuses the gateway's description lists for its four operations.
  const int listed[] = {100, 101, 102, 200, 300, 301, 302, 303, 306, 400, 401, 402, 403, 404, 405,
                        406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 418, 419, 420,
                        421, 422, 423, 424, 425, 460, 461, 462, 463, 464, 465, 466, 467};
  const std::set<std::string> groupTexts = {StatusMeaning(198), StatusMeaning(298), StatusMeaning(398),
                                            StatusMeaning(498), StatusMeaning(999)};
  EXPECT_EQ(groupTexts.size(), 5u);
  std::set<std::string> seen;
  for (const int status : listed) {
    const std::string text = StatusMeaning(status);
    // Code page 1250 text that converts to Unicode without a gap.
    EXPECT_EQ(Cp1250ToUtf8(text).find("\xEF\xBF\xBD"), std::string::npos) << status;
    EXPECT_FALSE(text.empty()) << status;
    if (status != 306) {
      EXPECT_TRUE(seen.insert(text).second) << status << " repeats another status's text";
      EXPECT_EQ(groupTexts.count(text), 0u) << status << " has only its group's text";
    }
  }
  // Those the description gives the same words have the same text here too.
  EXPECT_EQ(StatusMeaning(303), StatusMeaning(306));
}

TEST(StatusMeaning, NamesWhatTheUserMustCorrect) {
  const struct {
    int status;
    const char* words;  // UTF-8
  } cases[] = {
      {412, "dane autoryzujące nie zgadzają się"},
      {414, "kwota przychodu"},
      {401, "schematem"},
      {422, "osobą fizyczną"},
      {403, "podpis"},
      {101, "jeszcze raz"},
  };
  for (const auto& c : cases)
    EXPECT_NE(Cp1250ToUtf8(StatusMeaning(c.status)).find(c.words), std::string::npos) << c.status;
}

}  // namespace
}  // namespace vat7
