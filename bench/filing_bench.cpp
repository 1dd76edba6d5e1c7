// What filing one declaration costs the program itself: the XAdES signature with a key
// from a PKCS#12 file and the SOAP request that carries it (the network's time is not the
// program's). The office files hundreds at a time: the goal is well under 50 ms of CPU
// for the two. Also the opening of the file (once per run, not per declaration) and the
// way with the authorization data, for comparison.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "filing/authorization.h"
#include "filing/signer.h"
#include "filing/soap.h"
#include "filing/xades.h"
#include "test_pki.h"

namespace {

namespace fs = std::filesystem;

// The variant-17 declaration of a natural person as the program writes it.
const std::string& Declaration() {
  static const std::string text = [] {
    std::ifstream in(fs::path(VAT7_SOURCE_DIR) / "tests" / "export" / "expected" / "natural17.XML",
                     std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return text;
}

vat7::Signer& FileSigner() {
  static const std::unique_ptr<vat7::Signer> signer =
      vat7::OpenPkcs12(vat7::test::SharedPki().p12, vat7::Secret(vat7::test::SharedPki().password));
  return *signer;
}

void SignAndRequest(benchmark::State& state) {
  vat7::Signer& signer = FileSigner();
  for (auto _ : state) {
    const std::string signedDocument =
        vat7::SignXades(Declaration(), signer, std::chrono::system_clock::now());
    benchmark::DoNotOptimize(vat7::SendRequest(vat7::Operation::kSendDocument, signedDocument));
  }
}
BENCHMARK(SignAndRequest)->Unit(benchmark::kMillisecond);

void SignOnly(benchmark::State& state) {
  vat7::Signer& signer = FileSigner();
  for (auto _ : state) benchmark::DoNotOptimize(signer.SignSha256(Declaration()));
}
BENCHMARK(SignOnly)->Unit(benchmark::kMillisecond);

void OpenPkcs12File(benchmark::State& state) {
  const auto& pki = vat7::test::SharedPki();
  for (auto _ : state) benchmark::DoNotOptimize(vat7::OpenPkcs12(pki.p12, vat7::Secret(pki.password)));
}
BENCHMARK(OpenPkcs12File)->Unit(benchmark::kMillisecond);

void AuthorizationAndRequest(benchmark::State& state) {
  for (auto _ : state) {
    const std::string& declaration = Declaration();
    const std::string document = vat7::WithAuthorizationData(
        declaration, vat7::IdentityFromDeclaration(declaration), *vat7::IncomeAmount("45.678,90"));
    benchmark::DoNotOptimize(vat7::SendRequest(vat7::Operation::kSendUnsignDocument, document));
  }
}
BENCHMARK(AuthorizationAndRequest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
