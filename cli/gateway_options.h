#pragma once
// The gateway a command files to, resolved from its options and the environment the
// program runs in: what filing/ is given as a value (it reads no environment itself).

#include "cli/filing_args.h"
#include "filing/filing.h"

namespace vat7::cli {

// The gateway of --gateway (production; test: the address in VAT7_TEST_GATEWAY; or an
// address), another CA to trust (empty: none), the proxy of --proxy (empty: the system's;
// a FilingError for an address with a password) with the environment's proxy variables
// (ProxyEnvironmentFrom) and the wait for a receipt (none: the default). For the tests only,
// VAT7_GATEWAY_TIMEOUT_MS shortens both network deadlines.
FilingOptions GatewayOptions(const GatewayArgs& args);

}  // namespace vat7::cli
