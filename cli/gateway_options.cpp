#include "cli/gateway_options.h"

#include <chrono>
#include <cstdlib>

#include "common/files.h"
#include "filing/https.h"

namespace vat7::cli {

FilingOptions GatewayOptions(const GatewayArgs& args) {
  FilingOptions options;
  const char* testAddress = std::getenv(kTestGatewayVariable);
  options.gateway = GatewayFromSetting(args.gateway, testAddress ? testAddress : "");
  if (!args.ca.empty()) options.gateway.extraCa = PathFromUtf8(args.ca);
  options.gateway.proxy = ProxyFromSetting(args.proxy);
  options.gateway.environmentProxy = ProxyEnvironmentFrom(std::getenv);
  // For the tests only: a short timeout, so that a slow gateway is found out in a second.
  if (const char* ms = std::getenv("VAT7_GATEWAY_TIMEOUT_MS"); ms && *ms) {
    const std::chrono::milliseconds timeout{std::atol(ms)};
    options.gateway.connectTimeout = timeout;
    options.gateway.requestTimeout = timeout;
  }
  if (args.wait) options.wait = std::chrono::seconds{*args.wait};
  return options;
}

}  // namespace vat7::cli
