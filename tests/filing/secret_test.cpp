#include "filing/secret.h"

#include <gtest/gtest.h>

#include <utility>

namespace vat7 {
namespace {

TEST(Secret, HoldsItsBytesUntilMovedOn) {
  Secret pin("1234");
  EXPECT_EQ(pin.View(), "1234");
  EXPECT_FALSE(pin.Empty());
  Secret moved(std::move(pin));
  EXPECT_EQ(moved.View(), "1234");
  EXPECT_TRUE(pin.Empty());  // NOLINT(bugprone-use-after-move): the moved-from secret is empty
  Secret assigned("a much longer pass phrase than the PIN was");
  assigned = std::move(moved);
  EXPECT_EQ(assigned.View(), "1234");
  EXPECT_TRUE(moved.Empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(Secret().Empty());
}

TEST(Secret, TakeLeavesNothingInTheTypedText) {
  std::string typed = "tajne hasło";
  const char* buffer = typed.data();
  const std::size_t size = typed.size();
  const Secret secret = Secret::Take(typed);
  EXPECT_EQ(secret.View(), "tajne hasło");
  EXPECT_TRUE(typed.empty());
  // The typed text's buffer is still the string's own: its old bytes are gone.
  EXPECT_EQ(typed.data(), buffer);
  EXPECT_EQ(std::string(buffer, size), std::string(size, '\0'));
}

TEST(Secret, ViewEndsWithTheTerminatingZeroLibrariesExpect) {
  const Secret password("abc");
  EXPECT_EQ(password.View().data()[password.View().size()], '\0');
}

}  // namespace
}  // namespace vat7
