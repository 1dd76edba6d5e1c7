// vat7-cli certificates [--pkcs11 MODULE]: every certificate this machine can sign with,
// one line each on standard output (UTF-8, tab separated): the SHA-1 thumbprint, where it
// lives (pkcs11:<token label>; windows for the current user's store on Windows), the
// subject's CN and O, the issuer's CN, valid from, valid to, the validity now (ważny,
// wygasł, jeszcze nieważny) and "kwalifikowany" for a qualified certificate (empty
// otherwise). On Windows the module the filing dialogs used last is read too. Nothing is
// logged into. A module that cannot be used is an E line on
// standard error and exit 1; the others are listed all the same.

#include <ostream>

#include "cli/args.h"
#include "cli/filing_commands.h"
#include "cli/settings_used.h"
#include "common/files.h"
#include "filing/certificates.h"

namespace vat7::cli {

const ArgsTable& CertificatesArgs() {
  static const ArgsTable table{.options = {{"--pkcs11", "MODULE"}}, .exact = true};
  return table;
}

std::string_view ValidityWord(CertificateInfo::Validity validity) {
  switch (validity) {
    case CertificateInfo::Validity::kExpired:
      return "wygasł";
    case CertificateInfo::Validity::kNotYetValid:
      return "jeszcze nieważny";
    default:
      return "ważny";
  }
}

int CertificatesCommand(Context& context, const std::vector<std::string>& args) {
  const CommandArgs read = ParseArgs("certificates", args, CertificatesArgs());
  std::vector<std::filesystem::path> modules;
  if (read.Has("--pkcs11")) modules.push_back(PathFromUtf8(read.Value("--pkcs11")));
  if (const auto usedBefore = Pkcs11ModuleUsedBefore()) modules.push_back(*usedBefore);
  const CertificateList list = ListCertificates(modules);
  for (const SigningCertificate& certificate : list.certificates) {
    const CertificateInfo& info = certificate.info;
    context.out << info.thumbprint << '\t' << certificate.place << '\t' << info.subjectName << '\t'
                << info.organisation << '\t' << info.issuerName << '\t' << info.validFrom << '\t'
                << info.validTo << '\t' << ValidityWord(info.validity) << '\t'
                << (info.qualified ? "kwalifikowany" : "") << '\n';
  }
  context.out.flush();
  for (const std::string& problem : list.problems) context.status.status.ShowError("! " + problem);
  return list.problems.empty() ? kExitOk : kExitError;
}

}  // namespace vat7::cli
