/*
 * Builds the argument table rows for the gateway and key options, and turns the parsed command
 * line into plain values. An option that was not given leaves the struct's default in place. The
 * readers test no values themselves: they count on the parser having applied the rows first.
 */
#include "cli/filing_args.h"

#include <cstdlib>

namespace vat7::cli {

std::vector<ArgOption> GatewayArgOptions(const char* with) {
  return {{.name = "--gateway", .values = "production|test|URL", .with = with},
          {.name = "--ca", .values = "FILE", .with = with},
          {.name = "--proxy", .values = "URL|none", .with = with},
          {.name = "--wait", .values = "SECONDS", .with = with, .check = CheckWholeNumber}};
}

std::vector<ArgOption> KeyArgOptions(const char* choice, const char* with) {
  return {{.name = "--pkcs12", .values = "FILE", .choice = choice, .with = with},
          {.name = "--pkcs11", .values = "MODULE", .choice = choice, .with = with},
          {.name = "--slot", .values = "N", .with = "--pkcs11", .check = CheckWholeNumber},
          {.name = "--certificate", .values = "THUMBPRINT", .choice = choice, .with = with}};
}

GatewayArgs ReadGatewayArgs(const CommandArgs& read) {
  GatewayArgs args;
  if (read.Has("--gateway")) args.gateway = read.Value("--gateway");
  if (read.Has("--ca")) args.ca = read.Value("--ca");
  if (read.Has("--proxy")) args.proxy = read.Value("--proxy");
  // Without --wait the optional stays empty, which GatewayOptions tells apart from a given 0.
  if (read.Has("--wait")) args.wait = std::strtol(read.Value("--wait").c_str(), nullptr, 10);
  return args;
}

KeyArgs ReadKeyArgs(const CommandArgs& read) {
  KeyArgs key;
  const struct {
    const char* option;
    KeyArgs::Kind kind;
  } kinds[] = {{"--pkcs12", KeyArgs::Kind::kPkcs12File},
               {"--pkcs11", KeyArgs::Kind::kPkcs11Module},
               {"--certificate", KeyArgs::Kind::kCertificate}};
  // The loop does not stop at a match, so a later row would overwrite an earlier one; the choice
  // name these options share in the table is there to let only one through.
  for (const auto& kind : kinds) {
    if (!read.Has(kind.option)) continue;
    key.kind = kind.kind;
    key.value = read.Value(kind.option);
  }
  if (read.Has("--slot")) key.slot = std::strtoul(read.Value("--slot").c_str(), nullptr, 10);
  return key;
}

}  // namespace vat7::cli
