#include "filing/secret.h"

#include <gtest/gtest.h>

#include <utility>

#ifndef _WIN32
#include <sys/prctl.h>
#endif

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

#ifndef _WIN32
// No core dump while any secret is in memory; the setting comes back after the last.
TEST(Secret, NoCoreDumpWhileASecretLives) {
  ASSERT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
  {
    const Secret pin("1234");
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    {
      const NoCoreDumps filing;
      Secret moved(Secret("5678"));
      EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    }
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  }
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
}
#endif

// Adopt takes the string's own buffer: the bytes are not copied elsewhere.
TEST(Secret, AdoptTakesTheBufferItself) {
  std::string document(4096, 'k');
  const char* buffer = document.data();
  const Secret held = Secret::Adopt(std::move(document));
  EXPECT_EQ(held.View().data(), buffer);
  EXPECT_EQ(held.View(), std::string(4096, 'k'));
  std::string shortText = "12,50";
  const Secret small = Secret::Adopt(std::move(shortText));
  EXPECT_EQ(small.View(), "12,50");
  EXPECT_EQ(std::string(shortText.data(), 5).find("12,50"), std::string::npos);
}

}  // namespace
}  // namespace vat7
