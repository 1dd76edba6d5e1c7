#pragma once
// The receipt's page (drawing/upo_page.h) of a filed declaration, from its accepted
// receipt and the declaration beside it (filing/accepted_receipt.h): the texts a client
// reads, in code page 1250.

#include <filesystem>
#include <string_view>

#include "drawing/upo_page.h"
#include "filing/accepted_receipt.h"

namespace vat7 {

// The page of receipt, a receipt of the declaration xmlName (a bare code page 1250 name).
// The date received is shown as "YYYY-MM-DD hh:mm:ss" with its zone; the document's
// digest is not shown for a filing with authorization data (a digest of a text that
// carries the income amount).
UpoPageText UpoPageOf(const AcceptedReceipt& receipt, std::string_view xmlName);

// The page of the accepted receipt of the declaration xmlName in dir. Throws FilingError
// (code page 1250) naming why there is none to show, IoError when a file cannot be read.
UpoPageText UpoPageOf(const std::filesystem::path& dir, std::string_view xmlName);

}  // namespace vat7
