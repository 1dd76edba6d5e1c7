// vat7-cli send YEAR MONTH CORRECTION VERSION [...] and vat7-cli upo YEAR MONTH CORRECTION
// VERSION [...]: the declaration rebuilt as build does and checked, sent to the gateway
// with the chosen way of signing, and its receipt waited for; or the receipt of one sent
// before. Standard output: one line, the reference number, the last status and the
// gateway's text of it, tab separated. Exit 0 accepted (receipt saved), 3 still being
// processed when the wait ended, 1 rejected or failed, 2 wrong usage. The secret is
// read from standard input (a prompt without echo on a terminal), never an argument.

#include <cstdlib>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/args.h"
#include "cli/core_commands.h"
#include "cli/filing_commands.h"
#include "cli/gateway_options.h"
#include "cli/secret_input.h"
#include "cli/settings_used.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "export/xml_writer.h"
#include "filing/document_maker.h"
#include "filing/errors.h"
#include "filing/filing.h"
#include "filing/signer.h"
#include "filing/xades.h"
#include "session/filing/declaration_filing.h"

namespace vat7::cli {
namespace {

// The options after YEAR MONTH CORRECTION VERSION.
struct FilingArgs {
  GatewayArgs gateway;
  bool sendAnew = false;  // --again
  std::optional<FilingRecord::Signing> signing;
  std::string keyFile;  // the PKCS#12 file or the PKCS#11 module, UTF-8
  std::optional<unsigned long> slot;
  std::string certificate;  // --certificate: a thumbprint prefix
};

FilingArgs ParseFilingArgs(const std::vector<std::string>& args, bool send) {
  const CommandArgs read = ParseArgs(send ? "send" : "upo", args, send ? SendArgs() : UpoArgs());
  FilingArgs parsed;
  parsed.gateway = ReadGatewayArgs(read);
  parsed.sendAnew = read.Has("--again");
  if (read.Has("--authorization")) parsed.signing = FilingRecord::Signing::kAuthorization;
  const KeyArgs key = ReadKeyArgs(read);
  switch (key.kind) {
    case KeyArgs::Kind::kNone:
      break;
    case KeyArgs::Kind::kPkcs12File:
      parsed.signing = FilingRecord::Signing::kPkcs12;
      parsed.keyFile = key.value;
      break;
    case KeyArgs::Kind::kPkcs11Module:
      parsed.signing = FilingRecord::Signing::kPkcs11;
      parsed.keyFile = key.value;
      break;
    case KeyArgs::Kind::kCertificate:
      parsed.signing = FilingRecord::Signing::kPkcs11;
      parsed.certificate = key.value;
      break;
  }
  parsed.slot = key.slot;
  return parsed;
}

FilingOptions OptionsOf(Context& context, const FilingArgs& parsed) {
  FilingOptions options = GatewayOptions(parsed.gateway);
  options.sendAnew = parsed.sendAnew;
  options.progress = [&context](const std::string& message) { context.status.status.ShowStatus(message); };
  return options;
}

// The chosen way of signing.
SigningChoice SigningOf(const FilingArgs& parsed) {
  SigningChoice choice{*parsed.signing, PathFromUtf8(parsed.keyFile), parsed.slot, parsed.certificate};
  // A certificate is looked for on the module the dialogs used too, where no p11-kit
  // registers the modules.
  if (!parsed.certificate.empty())
    if (const auto usedBefore = Pkcs11ModuleUsedBefore()) choice.key = *usedBefore;
  return choice;
}

void Show(Context& context, const std::vector<FilingLine>& lines) {
  for (const FilingLine& line : lines)
    if (line.error)
      context.status.status.ShowError("! " + line.text);
    else
      context.status.status.ShowStatus(line.text);
}

// The one line of standard output, the outcome on the status line, and the exit status.
int Finish(Context& context, const FilingOutcome& outcome) {
  using State = FilingOutcome::State;
  if (outcome.state == State::kRefused) {
    Show(context, FilingWords(outcome, FilingWording::kCommandLine));
    return kExitError;
  }
  context.out << outcome.refId << '\t' << outcome.status << '\t' << outcome.statusText << '\n';
  context.out.flush();
  Show(context, FilingWords(outcome, FilingWording::kCommandLine));
  switch (outcome.state) {
    case State::kAccepted:
      return outcome.receipt.accepted ? kExitOk : kExitError;
    case State::kProcessing:
      return kExitProcessing;
    default:
      return kExitError;
  }
}

template <typename Work>
int RunFiling(Context& context, Work work) {
  try {
    return Finish(context, work());
  } catch (const FilingError& e) {
    context.status.status.ShowError("! " + std::string(e.what()));
    return kExitError;
  }
}

}  // namespace

const ArgsTable& SendArgs() {
  static const ArgsTable table = [] {
    ArgsTable send{
        .positional = "YEAR MONTH CORRECTION VERSION", .options = GatewayArgOptions(""), .exact = true};
    send.options.push_back({"--again", ""});
    send.options.push_back({"--authorization", "", "signature"});
    const std::vector<ArgOption> keys = KeyArgOptions("signature", "");
    send.options.insert(send.options.end(), keys.begin(), keys.end());
    return send;
  }();
  return table;
}

const ArgsTable& UpoArgs() {
  static const ArgsTable table = [] {
    ArgsTable upo{
        .positional = "YEAR MONTH CORRECTION VERSION", .options = GatewayArgOptions(""), .exact = true};
    upo.options.push_back({"--pdf", "FILE"});
    return upo;
  }();
  return table;
}

int SendCommand(Context& context, const std::vector<std::string>& args) {
  const FilingArgs parsed = ParseFilingArgs(args, true);
  return RunFiling(context, [&] {
    const FilingOptions options = OptionsOf(context, parsed);
    // The rebuild as build runs it (its session ends with it); nothing is sent when it
    // may not be filed.
    const DeclarationToFile declaration = [&] {
      Session session = OpenSession(context);
      return RebuildForFiling(session, ChoiceFromArgs(args));
    }();
    if (declaration.Refused()) return declaration.refusal;
    // Asks for the secret when the document is made, and a person at the terminal once
    // more for a password or PIN the key refused.
    return FileDeclaration(context.dir, declaration.xmlName, SigningOf(parsed), PromptedSecret(context),
                           AskAgainAtTerminal(context), options);
  });
}

int UpoCommand(Context& context, const std::vector<std::string>& args) {
  return UpoCommandWithPdf(context, args, nullptr);
}

int UpoCommandWithPdf(Context& context, const std::vector<std::string>& args, UpoPdfWriter writePdf) {
  const FilingArgs parsed = ParseFilingArgs(args, false);
  const CommandArgs read = ParseArgs("upo", args, UpoArgs());
  if (read.Has("--pdf") && writePdf == nullptr) throw UsageError{"--pdf needs the program built with Qt"};
  // The declaration's name as a rebuild writes it; nothing is rebuilt.
  const std::string xml = XmlFileName(ChoiceFromArgs(args));
  if (!read.Has("--pdf"))
    return RunFiling(context, [&] { return FetchReceipt(context.dir, xml, OptionsOf(context, parsed)); });
  // With --pdf the gateway is asked only while no receipt is there: none named by the
  // record, or its file gone.
  const std::optional<FilingRecord> record = ReadRecord(context.dir, xml);
  std::error_code error;
  if (record && !record->upo.empty() && IsBareFileName(record->upo) &&
      std::filesystem::is_regular_file(FilePath(context.dir, record->upo), error)) {
    context.out << record->refId << '\t' << record->status << '\t' << record->statusText << '\n';
    context.out.flush();
  } else if (const int status = RunFiling(
                 context, [&] { return FetchReceipt(context.dir, xml, OptionsOf(context, parsed)); });
             status != kExitOk) {
    return status;
  }
  return WriteUpoPdfFile(context, xml, read.Value("--pdf"), writePdf);
}

}  // namespace vat7::cli
