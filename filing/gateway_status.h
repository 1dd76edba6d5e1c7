#pragma once
// The gateway's status numbers and what they mean.

#include <string>

namespace vat7 {

enum class StatusKind {
  kResend,      // 100-199: the message was faulty or the gateway failed; send again
  kDone,        // 200-299: processed, the receipt is there
  kProcessing,  // 300-399: still being processed; ask again later
  kRejected,    // 400-499: rejected, for the reason the status names
  kUnknown,
};

StatusKind KindOf(int status);

// What the status means, in Polish (code page 1250), in the program's own words; a
// number the gateway's description does not list gets the meaning of its group.
std::string StatusMeaning(int status);

}  // namespace vat7
