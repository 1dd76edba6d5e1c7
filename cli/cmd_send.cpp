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
#include "cli/secret_input.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "export/xml_writer.h"
#include "filing/document_maker.h"
#include "filing/errors.h"
#include "filing/filing.h"
#include "filing/signer.h"
#include "filing/xades.h"
#include "session/rebuild.h"

namespace vat7::cli {
namespace {

// The options after YEAR MONTH CORRECTION VERSION.
struct FilingArgs {
  std::string gateway = "production";
  std::string ca;
  std::string proxy;  // "" the system's
  std::optional<long> wait;
  bool again = false;
  std::optional<FilingRecord::Signing> signing;
  std::string keyFile;  // the PKCS#12 file or the PKCS#11 module, UTF-8
  std::optional<unsigned long> slot;
  std::string certificate;  // --certificate: a thumbprint prefix
};

FilingArgs ParseFilingArgs(const std::vector<std::string>& args, bool send) {
  const CommandArgs read = ParseArgs(send ? "send" : "upo", args, send ? SendArgs() : UpoArgs());
  FilingArgs parsed;
  if (read.Has("--gateway")) parsed.gateway = read.Value("--gateway");
  if (read.Has("--ca")) parsed.ca = read.Value("--ca");
  if (read.Has("--proxy")) parsed.proxy = read.Value("--proxy");
  if (read.Has("--wait")) parsed.wait = std::strtol(read.Value("--wait").c_str(), nullptr, 10);
  parsed.again = read.Has("--again");
  const struct {
    const char* option;
    FilingRecord::Signing signing;
  } ways[] = {{"--authorization", FilingRecord::Signing::kAuthorization},
              {"--pkcs12", FilingRecord::Signing::kPkcs12},
              {"--pkcs11", FilingRecord::Signing::kPkcs11}};
  for (const auto& way : ways) {
    if (!read.Has(way.option)) continue;
    parsed.signing = way.signing;
    if (way.signing != FilingRecord::Signing::kAuthorization) parsed.keyFile = read.Value(way.option);
  }
  if (read.Has("--certificate")) {
    parsed.signing = FilingRecord::Signing::kPkcs11;
    parsed.certificate = read.Value("--certificate");
  }
  if (read.Has("--slot")) parsed.slot = std::strtoul(read.Value("--slot").c_str(), nullptr, 10);
  return parsed;
}

FilingOptions OptionsOf(Context& context, const FilingArgs& parsed) {
  FilingOptions options = GatewayOptions(parsed.gateway, parsed.ca, parsed.proxy, parsed.wait);
  options.again = parsed.again;
  options.progress = [&context](const std::string& message) { context.status.status.ShowStatus(message); };
  return options;
}

// The document maker of the chosen way of signing; asks for the secret when it runs, and
// a person at the terminal once more for a password or PIN the key refused.
std::function<std::string(const std::string&)> Preparer(Context& context, const FilingArgs& parsed) {
  const SigningChoice choice{*parsed.signing, PathFromUtf8(parsed.keyFile), parsed.slot, parsed.certificate};
  return DocumentMaker(choice, PromptedSecret(context), AskAgainAtTerminal(context));
}

// The one line of standard output, the outcome on the status line, and the exit status.
int Finish(Context& context, const FilingResult& result) {
  context.out << result.refId << '\t' << result.status << '\t' << result.statusText << '\n';
  context.out.flush();
  const std::string text = Cp("Status ") + std::to_string(result.status) + ": " + result.meaning +
                           (result.statusText.empty() ? "" : " - " + Utf8ToCp1250Lossy(result.statusText));
  if (!result.recordError.empty())
    context.status.status.ShowError(Cp("! Numer referencyjny ") + result.refId +
                                    Cp(" nie trafił do zapisu wysyłki: ") + result.recordError);
  switch (result.outcome) {
    case FilingResult::Outcome::kAccepted:
      context.status.status.ShowStatus(
          Cp("UPO zapisane w \"") + result.upoFile + "\"" +
          (result.upoSigner.empty() ? "" : Cp(", podpisał: ") + Utf8ToCp1250Lossy(result.upoSigner)) +
          (result.upo && result.upo->accepted ? "" : Cp(" (dokument nie przyjęty)")));
      return result.upo && result.upo->accepted ? kExitOk : kExitError;
    case FilingResult::Outcome::kReceiptMismatch:
      context.status.status.ShowError(
          Cp("! UPO niezgodne: ") + Utf8ToCp1250Lossy(result.mismatch) +
          (result.upo && !result.upo->documentDigest.empty()
               ? Cp("; skrót dokumentu w UPO: ") + Utf8ToCp1250Lossy(result.upo->documentDigest)
               : "") +
          (result.upoSigner.empty() ? "" : Cp("; podpisał: ") + Utf8ToCp1250Lossy(result.upoSigner)) +
          Cp("; zapisane osobno w \"") + result.upoFile + "\"");
      return kExitError;
    case FilingResult::Outcome::kProcessing:
      context.status.status.ShowStatus(text + Cp("; UPO później: vat7-cli upo"));
      return kExitProcessing;
    default:
      context.status.status.ShowError("! " + text);
      return kExitError;
  }
}

// The rebuild as build runs it; the written file's name when it may be sent.
std::string RebuildForFiling(Context& context, const std::vector<std::string>& args) {
  Session session = OpenSession(context);
  const RebuildOutcome outcome = Rebuild(session, ChoiceFromArgs(args));
  if (const std::string refusal = FilingRefusal(outcome); !refusal.empty())
    throw FilingError(refusal.substr(2));
  return outcome.xml.file;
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

FilingOptions GatewayOptions(const std::string& gateway, const std::string& ca, const std::string& proxy,
                             std::optional<long> wait) {
  FilingOptions options;
  const char* testAddress = std::getenv(kTestGatewayVariable);
  options.gateway = GatewayFromSetting(gateway, testAddress ? testAddress : "");
  if (!ca.empty()) options.gateway.extraCa = PathFromUtf8(ca);
  options.gateway.proxy = ProxyFromSetting(proxy);
  // For the tests only: a short timeout, so that a slow gateway is found out in a second.
  if (const char* ms = std::getenv("VAT7_GATEWAY_TIMEOUT_MS"); ms && *ms) {
    const std::chrono::milliseconds timeout{std::atol(ms)};
    options.gateway.connectTimeout = timeout;
    options.gateway.requestTimeout = timeout;
  }
  if (wait) options.wait = std::chrono::seconds{*wait};
  return options;
}

const ArgsTable& SendArgs() {
  static const ArgsTable table{.positional = "YEAR MONTH CORRECTION VERSION",
                               .options = {{"--gateway", "production|test|URL"},
                                           {"--ca", "FILE"},
                                           {"--proxy", "URL|none"},
                                           {"--wait", "SECONDS", "", "", CheckWholeNumber},
                                           {"--again", ""},
                                           {"--authorization", "", "signature"},
                                           {"--pkcs12", "FILE", "signature"},
                                           {"--pkcs11", "MODULE", "signature"},
                                           {"--slot", "N", "", "--pkcs11", CheckWholeNumber},
                                           {"--certificate", "THUMBPRINT", "signature"}},
                               .exact = true};
  return table;
}

const ArgsTable& UpoArgs() {
  static const ArgsTable table{.positional = "YEAR MONTH CORRECTION VERSION",
                               .options = {{"--gateway", "production|test|URL"},
                                           {"--ca", "FILE"},
                                           {"--proxy", "URL|none"},
                                           {"--wait", "SECONDS", "", "", CheckWholeNumber},
                                           {"--pdf", "FILE"}},
                               .exact = true};
  return table;
}

int SendCommand(Context& context, const std::vector<std::string>& args) {
  const FilingArgs parsed = ParseFilingArgs(args, true);
  return RunFiling(context, [&] {
    const FilingOptions options = OptionsOf(context, parsed);
    const std::string xml = RebuildForFiling(context, args);
    return SendDeclaration({context.dir, xml, *parsed.signing, Preparer(context, parsed)}, options);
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
    return RunFiling(context, [&] { return FetchUpo(context.dir, xml, OptionsOf(context, parsed)); });
  // With --pdf the gateway is asked only while no receipt is there: none named by the
  // record, or its file gone.
  const std::optional<FilingRecord> record = ReadRecord(context.dir, xml);
  std::error_code error;
  if (record && !record->upo.empty() && IsBareFileName(record->upo) &&
      std::filesystem::is_regular_file(FilePath(context.dir, record->upo), error)) {
    context.out << record->refId << '\t' << record->status << '\t' << record->statusText << '\n';
    context.out.flush();
  } else if (const int status =
                 RunFiling(context, [&] { return FetchUpo(context.dir, xml, OptionsOf(context, parsed)); });
             status != kExitOk) {
    return status;
  }
  return WriteUpoPdfFile(context, xml, read.Value("--pdf"), writePdf);
}

}  // namespace vat7::cli
