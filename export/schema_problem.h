#pragma once
// A declaration that does not match the tax authority's schema, told in words a
// bookkeeper understands: which field, and why ("NIP musi mieć 10 cyfr (jest 9)",
// "kwota w poz. 61 nie może być ujemna (jest -230)"). The schema check fills a
// SchemaProblem from the validator's first complaint; the wording lives here, apart from
// the validator, so that it can be checked case by case.

#include <string>
#include <vector>

namespace vat7 {

struct SchemaProblem {
  enum class Kind {
    kPattern,         // the value does not have the required form
    kEnumeration,     // the value is not one of the listed ones
    kMinInclusive,    // below the lowest allowed value (limit)
    kMaxInclusive,    // above the highest allowed value (limit)
    kMinExclusive,    // not above limit
    kMaxExclusive,    // not below limit
    kMinLength,       // fewer characters than limit
    kMaxLength,       // more characters than limit
    kLength,          // not exactly limit characters
    kTotalDigits,     // more digits than limit
    kFractionDigits,  // more decimals than limit
    kNotAValue,       // not a value of the element's type at all (a letter in an amount)
    kMissing,         // element lacks a child: one of `expected`
    kUnexpected,      // element stands where it may not; `expected` what could stand there
    kFixedValue,      // an attribute of element holds value instead of limit
    kWrongDocument,   // the root is not the variant-17 declaration
    kNotXml,          // the file could not be read as XML at all (line)
    kUnreadable,      // the file could not be opened
    kOther,           // anything else the validator says about element (line)
  };

  Kind kind = Kind::kOther;
  std::string element;                // local name of the element concerned, e.g. "P_61", "NIP"
  std::string value;                  // the offending value (UTF-8), or the length for the length facets
  std::string limit;                  // the facet's value (UTF-8)
  std::vector<std::string> expected;  // local names of the elements that may stand there
  int line = 0;
};

// The problem in plain Polish, as a code page 1250 text (without the file name).
std::string DescribeProblem(const SchemaProblem& problem);

// The local names in a validator's list "( {ns}A, {ns}B )" (namespaces dropped).
std::vector<std::string> ExpectedNames(const std::string& validatorMessage);

}  // namespace vat7
