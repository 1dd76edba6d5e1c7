#pragma once
// vat7-cli batch: one month of many working directories at once, and with --send their
// filing with one key. The core companion has neither printing nor filing: a build that
// has them hands them in (BatchHooks), as the program's command table does.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/filing_args.h"
#include "session/batch_row.h"
#include "session/batch_work.h"

namespace vat7::cli {

using BatchPdfFactory = std::unique_ptr<BatchPdf> (*)();

// The options of --send as given: the key's kind ("--pkcs12", "--pkcs11" or
// "--certificate") and file, module or thumbprint prefix (UTF-8), the token's slot, the gateway, another CA
// and the wait for a receipt.
struct BatchSendArgs {
  KeyArgs key;
  GatewayArgs gateway;
};

// The filing of the ready rows with a key opened already.
class BatchSender {
 public:
  virtual ~BatchSender() = default;
  // Sends the ready rows never sent (or sent without an answer) and asks the receipts of
  // those still being processed, bringing each row's filing columns up to date; each
  // update is a history line of context's status. Returns false when the run stopped
  // before its end for a cause all the rows share (said on the status line already).
  virtual bool File(Context& context, std::vector<BatchRow>& rows) = 0;
};

// What a build with filing hands in.
struct BatchFilingHooks {
  // What a ready row's declaration has come to (dir, its bare code page 1250 name).
  RowFiling (*filingState)(const std::filesystem::path& dir, const std::string& xmlName) = nullptr;
  // Opens the key of args (its password or PIN read once from standard input; a person at
  // a terminal is asked once more after a wrong one). Null when it cannot be used: why is
  // said on the status line already.
  std::unique_ptr<BatchSender> (*openSender)(Context& context, const BatchSendArgs& args) = nullptr;
};

// The receipts' pages of --upo-pdf, written on the calling thread one row after another.
class BatchUpoPdf {
 public:
  virtual ~BatchUpoPdf() = default;
  // Writes the page of the accepted receipt of the declaration xmlName (a bare code page
  // 1250 name) in dir beside it, as "<name without .XML>-UPO.pdf". Returns that file's
  // name, or why there is no receipt to show (code page 1250) with nothing written:
  // written is set accordingly. Throws IoError or PrintError when the file cannot be
  // written.
  virtual std::string Write(const std::filesystem::path& dir, const std::string& xmlName, bool& written) = 0;
};
using BatchUpoPdfFactory = std::unique_ptr<BatchUpoPdf> (*)();

struct BatchHooks {
  BatchPdfFactory makePdf = nullptr;        // null: --pdf is wrong usage
  BatchUpoPdfFactory makeUpoPdf = nullptr;  // null: --upo-pdf is wrong usage
  BatchFilingHooks filing;                  // none: --send is wrong usage, the filing columns empty
};

int RunBatch(Context& context, const std::vector<std::string>& args, const BatchHooks& hooks);

}  // namespace vat7::cli
