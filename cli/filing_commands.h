#pragma once
// The filing commands of vat7-cli: send (rebuild, check, send, wait for the receipt) and
// upo (the receipt of a declaration already sent); and batch's filing (--send).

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

// The gateway of --gateway (production, test or an address), another CA to trust (UTF-8,
// empty: none), the proxy of --proxy (empty: the system's; a FilingError for an address
// with a password) and the wait for a receipt (none: the default).
FilingOptions GatewayOptions(const std::string& gateway, const std::string& ca, const std::string& proxy,
                             std::optional<long> wait);

// batch's filing: the records read into the filing columns, and --send.
BatchFilingHooks BatchFilingHooksOfThisBuild();

// certificates: the certificates this machine can sign with (filing/certificates.h).
const ArgsTable& CertificatesArgs();
int CertificatesCommand(Context& context, const std::vector<std::string>& args);
std::string_view ValidityWord(CertificateInfo::Validity validity);

int SendCommand(Context& context, const std::vector<std::string>& args);
int UpoCommand(Context& context, const std::vector<std::string>& args);

}  // namespace vat7::cli
