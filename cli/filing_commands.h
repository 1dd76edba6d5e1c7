#pragma once
// The filing commands of vat7-cli: send (rebuild, check, send, wait for the receipt) and
// upo (the receipt of a declaration already sent); and batch's filing (--send).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "cli/batch.h"
#include "cli/cli.h"
#include "filing/certificates.h"
#include "filing/filing.h"

namespace vat7::cli {

// Their arguments, read and shown in the usage by the one parser (cli/args.h).
const ArgsTable& SendArgs();
const ArgsTable& UpoArgs();

// batch's filing: the records read into the filing columns, and --send.
BatchFilingHooks BatchFilingHooksOfThisBuild();

// certificates: the certificates this machine can sign with (filing/certificates.h).
const ArgsTable& CertificatesArgs();
int CertificatesCommand(Context& context, const std::vector<std::string>& args);
std::string_view ValidityWord(CertificateInfo::Validity validity);

int SendCommand(Context& context, const std::vector<std::string>& args);
int UpoCommand(Context& context, const std::vector<std::string>& args);

// Writes the page of the accepted receipt of the declaration xmlName (a bare code page
// 1250 name) in dir into the PDF file target. Throws FilingError (no receipt to show,
// and why), IoError, PrintError. A build with Qt has one (cli_program).
using UpoPdfWriter = void (*)(const std::filesystem::path& dir, const std::string& xmlName,
                              const std::filesystem::path& target);

// upo with --pdf FILE: the receipt asked for as upo does when the record names none yet,
// then its page written to FILE (writePdf; none: --pdf is wrong usage).
int UpoCommandWithPdf(Context& context, const std::vector<std::string>& args, UpoPdfWriter writePdf);

// The page written by writePdf into utf8Target, said on the status line; exit 0, or 1
// with the reason of a refusal or failure on the status line.
int WriteUpoPdfFile(Context& context, const std::string& xmlName, const std::string& utf8Target,
                    UpoPdfWriter writePdf);

}  // namespace vat7::cli
