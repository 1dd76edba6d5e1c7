#pragma once
// A secret typed for one filing (the income amount, a password, a PIN): on a terminal
// asked with a prompt on standard error and read without echo; otherwise one line of
// standard input. Never an argument, never shown, never kept.

#include <iosfwd>
#include <string_view>

#include "cli/cli.h"
#include "filing/document_maker.h"
#include "filing/secret.h"

namespace vat7::cli {

// Reads one line of standard input (without its line end). promptUtf8 is shown on err
// only when standard input is a terminal. Throws FilingError when nothing can be read.
Secret ReadSecret(std::string_view promptUtf8, std::ostream& err);

// True when standard input is a terminal (a person types; a wrong secret may be asked once
// more).
bool InputIsTerminal();

// The secret of a way of signing read as above, with its prompt ("Hasło pliku PKCS#12: "
// and so on).
SecretSource PromptedSecret(Context& context);
// A password or PIN the key refused is asked once more of a person at a terminal (the
// refusal shown on the status line first), never of a script.
AskAgain AskAgainAtTerminal(Context& context);

}  // namespace vat7::cli
