#pragma once
// Filing one declaration: the one chain the window's dialog and vat7-cli send and upo run.
// The declaration is rebuilt as the lists show it and refused when it may not be filed
// (nothing written, the schema rejects it or could not check it, the build showed an
// error); an earlier filing that stands is found (EarlierFilingStands), so that the caller
// asks its user before filing anew; the document is made by the way of signing, sent and
// its receipt waited for (filing/filing.h); what it came to is a FilingOutcome, whose words
// are FilingWords'. The callers supply the session, the way of signing with the source of
// its secret, and the options; they only show what comes back.

#include <filesystem>
#include <optional>
#include <string>

#include "declaration/period_choice.h"
#include "filing/document_maker.h"
#include "filing/filing.h"
#include "filing/outcome.h"
#include "session/session.h"

namespace vat7 {

// The declaration rebuilt for filing.
struct DeclarationToFile {
  std::string xmlName;    // the written declaration, a bare code page 1250 name; empty when refused
  FilingOutcome refusal;  // kRefused with its reason when it may not be filed, else kNone

  bool Refused() const { return refusal.state == FilingOutcome::State::kRefused; }
};

// The rebuild (Rebuild: the status line shows its steps as always), then whether what it
// wrote may be filed. Throws what the rebuild throws.
DeclarationToFile RebuildForFiling(Session& session, const PeriodChoice& choice);

// A filing of the declaration the record names with a reference number: its outcome for
// the words (kEarlierNote, kEarlierQuestion) and whether it stands, so that filing it anew
// needs its user's word (FilingOptions::sendAnew). None when the record names none.
// Throws IoError when the record cannot be read.
struct EarlierFiling {
  FilingOutcome outcome;
  bool stands = false;
};
std::optional<EarlierFiling> FindEarlierFiling(const std::filesystem::path& dir, const std::string& xmlName);

// The declaration's document made by the way of signing (the secret asked for only when a
// new document is made, a refused password or PIN once more when askAgain says so), sent,
// and its receipt waited for: SendDeclaration. Throws what it throws.
FilingOutcome FileDeclaration(const std::filesystem::path& dir, const std::string& xmlName,
                              const SigningChoice& signing, SecretSource secret, AskAgain askAgain,
                              const FilingOptions& options);

// The receipt of the declaration sent before: FetchUpo. Throws what it throws.
FilingOutcome FetchReceipt(const std::filesystem::path& dir, const std::string& xmlName,
                           const FilingOptions& options);

}  // namespace vat7
