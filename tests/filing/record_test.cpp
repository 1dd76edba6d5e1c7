// The filing record: its text read back as written, older and foreign lines tolerated,
// its names beside the declaration, and its replacement as a whole.

#include "filing/record.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.h"
#include "fixture.h"

namespace vat7 {
namespace {

FilingRecord Answered() {
  FilingRecord record;
  record.state = FilingRecord::State::kAnswered;
  record.signing = FilingRecord::Signing::kPkcs11;
  record.refId = "40cf32ef75d875aed13300041abe21e2";
  record.gateway = "https://127.0.0.1:8443/ok/uslugi/dokumenty";
  record.time = "2026-12-17T16:31:15Z";
  record.status = 301;
  record.statusText = "Dokument w trakcie przetwarzania,\r\nsprawdź wynik";
  record.declarationSha256 = std::string(64, 'a');
  record.upo = "VAT-7(17)-2016-09-00-UPO.XML";
  record.previousRefId = "0123";
  return record;
}

TEST(FilingRecord, ReadsBackWhatItWrote) {
  FilingRecord sending;
  sending.signing = FilingRecord::Signing::kPkcs12;
  sending.pendingDocument = "VAT-7(17)-2016-09-00-DOKUMENT.XML";
  for (const FilingRecord& record : {Answered(), sending, FilingRecord{}}) {
    const std::string text = FormatRecord(record);
    const FilingRecord back = ParseRecord(text);
    EXPECT_EQ(back.state, record.state);
    EXPECT_EQ(back.signing, record.signing);
    EXPECT_EQ(back.refId, record.refId);
    EXPECT_EQ(back.gateway, record.gateway);
    EXPECT_EQ(back.time, record.time);
    EXPECT_EQ(back.status, record.status);
    EXPECT_EQ(back.declarationSha256, record.declarationSha256);
    EXPECT_EQ(back.pendingDocument, record.pendingDocument);
    EXPECT_EQ(back.upo, record.upo);
    EXPECT_EQ(back.previousRefId, record.previousRefId);
    // A gateway's text over several lines stays one line of the record.
    EXPECT_EQ(back.statusText.find('\n'), std::string::npos);
  }
  EXPECT_EQ(ParseRecord(FormatRecord(Answered())).statusText,
            "Dokument w trakcie przetwarzania,  sprawdź wynik");
}

TEST(FilingRecord, AnOlderOrForeignTextReads) {
  // Line feeds alone, unknown keys, a line without "=", a value with "=" in it, no status.
  const FilingRecord record = ParseRecord(
      "# anything\nstan=odpowiedz\nnowy_klucz=1\nbez znaku\nnumer_referencyjny=ab=cd\npodpis=nieznany\n");
  EXPECT_EQ(record.state, FilingRecord::State::kAnswered);
  EXPECT_EQ(record.refId, "ab=cd");
  EXPECT_EQ(record.signing, FilingRecord::Signing::kAuthorization);
  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(ParseRecord("").state, FilingRecord::State::kSending);
}

TEST(FilingRecord, ItsFilesStandBesideTheDeclaration) {
  EXPECT_EQ(RecordFileName("VAT-7(17)-2016-09-00.XML"), "VAT-7(17)-2016-09-00-WYSYLKA.TXT");
  EXPECT_EQ(UpoFileName("VAT-7(17)-2016-09-00.XML"), "VAT-7(17)-2016-09-00-UPO.XML");
  EXPECT_EQ(UpoFileName("VAT-7(16)-2016-09-01.xml"), "VAT-7(16)-2016-09-01-UPO.XML");
  EXPECT_EQ(PendingDocumentFileName("VAT-7(17)-2016-09-00.XML"), "VAT-7(17)-2016-09-00-DOKUMENT.XML");
}

TEST(FilingRecord, IsReplacedAsAWholeOrNotAtAll) {
  test::TempDir dir;
  const std::string xml = "VAT-7(17)-2016-09-00.XML";
  EXPECT_FALSE(ReadRecord(dir.path(), xml).has_value());
  WriteRecord(dir.path(), xml, Answered());
  EXPECT_EQ(ReadRecord(dir.path(), xml)->refId, Answered().refId);
  EXPECT_EQ(test::ReadBytes(dir.path() / RecordFileName(xml)), FormatRecord(Answered()));
  // A record that cannot be replaced (a directory stands under its name) is an IoError,
  // and nothing of the attempt is left behind.
  const std::string other = "VAT-7(17)-2016-10-00.XML";
  std::filesystem::create_directory(dir.path() / RecordFileName(other));
  EXPECT_THROW(WriteRecord(dir.path(), other, Answered()), IoError);
  EXPECT_THROW(ReadRecord(dir.path(), other), IoError);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace vat7
