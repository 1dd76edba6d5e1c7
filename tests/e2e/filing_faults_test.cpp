// The real vat7-cli fetching a receipt while, one at a time, each of its file-system
// calls fails (strace replaces the kernel's answer). The gateway is a TLS server in the
// test process that always hands out the receipt. Whatever failed: no half-written file
// and no temporary file stays, a receipt is never there without a record that names it,
// the record is always whole (the previous one or the new one), and success is claimed
// only with the receipt in place.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/atomic_file.h"
#include "common/files.h"
#include "filing/record.h"
#include "fixture.h"
#include "gateway_answers.h"
#include "launcher.h"
#include "tls_server.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;
using namespace test::answers;

const std::string kXml = "VAT-7(17)-2016-09-00.XML";
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Deklaracja/>\r\n";
const std::string kRefId = "40cf32ef75d875aed13300041abe21e2";

void LayDirectory(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  test::WriteBytes(dir / kXml, kDeclaration);
  FilingRecord record;
  record.state = FilingRecord::State::kAnswered;
  record.refId = kRefId;
  record.status = 301;
  record.gateway = "https://127.0.0.1/";
  WriteRecord(dir, kXml, record);
}

struct InjectedRun {
  int status = -1;
  bool injected = false;  // the call numbered `when` was made (and failed)
  std::string err;
};

InjectedRun RunUpo(const fs::path& scratch, const fs::path& dir, const std::string& url, const fs::path& ca,
                   const std::string& syscall, int when) {
  const fs::path trace = scratch / "trace.txt";
  test::Launch launch;
  launch.program = VAT7_STRACE;
  launch.args = {"-f",
                 "-qq",
                 "-o",
                 trace.string(),
                 "-e",
                 "trace=" + syscall,
                 "-e",
                 "inject=" + syscall + ":error=EIO:when=" + std::to_string(when),
                 test::CliProgram().string(),
                 "--dir",
                 dir.string(),
                 "upo",
                 "2016",
                 "09",
                 "00",
                 "17",
                 "--gateway",
                 url,
                 "--ca",
                 ca.string(),
                 "--wait",
                 "5"};
  launch.timeout = std::chrono::seconds(60);
  const test::Finished finished = test::RunToEnd(launch);
  InjectedRun run;
  run.status = finished.status;
  run.injected = test::ReadBytes(trace).find("(INJECTED)") != std::string::npos;
  run.err = finished.err;
  return run;
}

TEST(FilingFaults, NoReceiptWithoutItsRecordAndNoHalfWrittenFile) {
  test::TempDir scratch;
  test::TlsServer server(
      test::TlsServer::Behaviour::kAnswer,
      Http(UpoAnswer(200, "Przetwarzanie dokumentu zakończone poprawnie", Receipt(kRefId))));
  const fs::path ca = scratch.path() / "ca.pem";
  server.WriteCertificate(ca);
  const fs::path dir = scratch.path() / "work";
  int runs = 0;
  for (const std::string syscall : {"openat", "write", "fsync", "rename", "close"}) {
    for (int when = 1; when < 200; ++when) {
      SCOPED_TRACE(syscall + " " + std::to_string(when));
      LayDirectory(dir);
      const InjectedRun run = RunUpo(scratch.path(), dir, server.Url(), ca, syscall, when);
      ++runs;
      // A failure while the system loads the program's libraries never reaches it.
      if (run.status == 127 && run.err.find("error while loading shared libraries") != std::string::npos)
        continue;
      ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
      const std::optional<FilingRecord> record = ReadRecord(dir, kXml);
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->refId, kRefId);
      const bool receipt = fs::exists(dir / UpoFileName(kXml));
      if (receipt) {
        EXPECT_EQ(test::ReadBytes(dir / UpoFileName(kXml)), Receipt(kRefId));
        EXPECT_EQ(record->status, 200);
        EXPECT_EQ(record->upo, UpoFileName(kXml));
      }
      if (run.status == 0)
        EXPECT_TRUE(receipt) << run.err;
      else
        EXPECT_NE(run.err.find("E "), std::string::npos);
      EXPECT_EQ(test::ReadBytes(dir / kXml), kDeclaration);
      for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_FALSE(IsTemporaryFileName(entry.path().filename().string())) << entry.path();
      if (!run.injected) break;  // past the last call of that kind
    }
  }
  EXPECT_GT(runs, 10);
}

}  // namespace
}  // namespace vat7
