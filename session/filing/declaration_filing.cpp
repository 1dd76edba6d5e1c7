/*
 * Joins the session's rebuild to the gateway's filing calls. RebuildForFiling yields the XML name
 * that the other functions take together with the directory, and the outcomes of sending and
 * fetching are both turned into a FilingOutcome by OutcomeOf.
 */
#include "session/filing/declaration_filing.h"

#include "filing/record.h"
#include "session/rebuild.h"

namespace vat7 {

DeclarationToFile RebuildForFiling(Session& session, const PeriodChoice& choice) {
  const RebuildOutcome rebuilt = Rebuild(session, choice);
  DeclarationToFile declaration;
  if (const SendRefusal refusal = FilingRefusal(rebuilt); refusal.Refused()) {
    // A refused declaration returns with xmlName still empty, so callers must check the refusal
    // before filing.
    declaration.refusal.state = FilingOutcome::State::kRefused;
    declaration.refusal.refusal = refusal;
    return declaration;
  }
  declaration.xmlName = rebuilt.xml.file;
  return declaration;
}

std::optional<EarlierFiling> FindEarlierFiling(const std::filesystem::path& dir, const std::string& xmlName) {
  const std::optional<FilingRecord> record = ReadRecord(dir, xmlName);
  // A record without a reference number counts as no earlier filing, just like a missing record.
  if (!record || record->refId.empty()) return std::nullopt;
  return EarlierFiling{EarlierOutcome(*record), EarlierFilingStands(*record)};
}

FilingOutcome FileDeclaration(const std::filesystem::path& dir, const std::string& xmlName,
                              const SigningChoice& signing, SecretSource secret, AskAgain askAgain,
                              const FilingOptions& options) {
  // The secret source and the callback are moved into the document maker, which lives in this
  // local until SendDeclaration returns.
  const FilingDocument document{dir, xmlName, signing.signing,
                                DocumentMaker(signing, std::move(secret), std::move(askAgain))};
  return OutcomeOf(SendDeclaration(document, options));
}

FilingOutcome FetchReceipt(const std::filesystem::path& dir, const std::string& xmlName,
                           const FilingOptions& options) {
  return OutcomeOf(FetchUpo(dir, xmlName, options));
}

}  // namespace vat7
