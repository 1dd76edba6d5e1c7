/*
 * Sends reports through a MemoryStatus and checks where each one lands. The panel shows the latest
 * message on a colour that tells errors from plain news, the history keeps messages in order, and
 * a listener gets the text with an error flag. Text written directly to the panel bypasses colour
 * and history.
 */
#include "common/status.h"

#include <gtest/gtest.h>

#include "common/cp1250.h"

namespace vat7 {
namespace {

TEST(Status, PanelColourFollowsTheLastMessageAndHistoryKeepsOrder) {
  MemoryStatus s;
  EXPECT_EQ(s.panel.Background(), kPanelInitial);
  s.status.ReportMissing("VAT.7QM");
  EXPECT_EQ(s.panel.Background(), kYellow);
  EXPECT_EQ(s.panel.Text(), "! Nie ma \"VAT.7QM\"");
  s.status.ReportLoaded("VAT.7QM", "rok");
  EXPECT_EQ(s.panel.Background(), kSilver);
  EXPECT_EQ(s.panel.Text(), "Wczytany \"VAT.7QM\" rok");
  s.status.ReportSaved("VAT-7(17)-2016-09-00.XML");
  ASSERT_EQ(s.history.Entries().size(), 3u);
  EXPECT_EQ(s.history.Entries()[0], "! Nie ma \"VAT.7QM\"");
  EXPECT_EQ(s.history.Entries()[1], "Wczytany \"VAT.7QM\" rok");
  EXPECT_EQ(s.history.Entries()[2], "Zapis do \"VAT-7(17)-2016-09-00.XML\"");
  // Current is a zero-based index, so after three reports it stands on the newest entry.
  EXPECT_EQ(s.history.Current(), 2);
}

TEST(Status, MessagesAreCutTo250) {
  MemoryStatus s;
  s.status.ShowError(std::string(300, 'x'));
  EXPECT_EQ(s.panel.Text(), std::string(250, 'x'));
  EXPECT_EQ(s.history.Entries().back(), std::string(250, 'x'));
  // The name is cut to 250 on entry, and the finished message again.
  s.status.ReportLoaded(std::string(300, 'n'), "dane");
  // The opening word, blank and quote take 10 characters, so 240 of the name's 250 fit and the
  // closing quote and "dane" are lost.
  EXPECT_EQ(s.panel.Text(), "Wczytany \"" + std::string(240, 'n'));
}

TEST(Status, PanelTextWrittenDirectlyChangesNeitherColourNorHistory) {
  MemoryStatus s;
  s.status.ShowError("! x");
  s.status.SetPanelText("Idzie wydruk ...");
  EXPECT_EQ(s.panel.Text(), "Idzie wydruk ...");
  EXPECT_EQ(s.panel.Background(), kYellow);
  EXPECT_EQ(s.history.Count(), 1);
}

TEST(Status, ListenerHearsEveryMessageWithItsKind) {
  MemoryStatus s;
  std::vector<std::pair<std::string, bool>> heard;
  s.status.SetListener([&](const std::string& m, bool e) { heard.emplace_back(m, e); });
  s.status.ReportMissing("Pod.7QM");
  s.status.ReportLoaded("VAT-7.7TD", "dane");
  s.status.ShowStatus(Cp("Brak VAT-7(*.7TF"));
  ASSERT_EQ(heard.size(), 3u);
  // The flag is true for a missing file and false for a loaded one.
  EXPECT_TRUE(heard[0].second);
  EXPECT_FALSE(heard[1].second);
  EXPECT_EQ(heard[2].first, "Brak VAT-7(*.7TF");
}

}  // namespace
}  // namespace vat7
