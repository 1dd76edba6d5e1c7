// The office window writing the receipts' pages of a month, as a bookkeeper runs it: the
// window on Qt's offscreen platform prepares COUNT clients (copies of the demo, month
// 2016-12; not timed), each is given a filing record and a receipt signed as the tests'
// gateway signs them (tests/filing/gateway_answers.h; not timed), then every row is
// selected and "UPO do PDF" writes a PDF file beside each declaration. A timer of 1 ms
// beside the run measures how long the window's event loop ever stood still; the same timer
// over 3 s of the idle window before the press gives what the machine alone costs it.
// Prints one line:
//   upo_pdf WRITTEN COUNT SECONDS LONGEST_PAUSE_MS WHEN_IT_ENDED_MS IDLE_LONGEST_PAUSE_MS
// bench/office_upo_pdf_bench.sh runs it at 500 clients.
//   bench_office_upo_pdf OFFICE_DIR [COUNT]      (default 500; OFFICE_DIR is made anew)

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/office_window.h"
#include "demo.h"
#include "filing/record.h"
#include "fixture.h"
#include "gateway_answers.h"
#include "office_window_bench.h"
#include "session/rebuild.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_office_upo_pdf OFFICE_DIR [COUNT]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute(argv[1]);
  const int count = argc > 2 ? std::stoi(argv[2]) : 500;
  fs::remove_all(folder);
  for (int i = 0; i < count; ++i) {
    const fs::path client = folder / ("klient-" + std::to_string(1000 + i));
    fs::create_directories(client);
    vat7::test::CopyDemo(client);
  }

  const std::unique_ptr<vat7::OfficeWindow> opened = vat7::bench::OpenOfficeWindow(folder);
  vat7::OfficeWindow& window = *opened;
  vat7::bench::EventLoopPauses pauses;
  QElapsedTimer run;
  qint64 idlePause = 0;  // the longest pause of the idle window before the press
  bool writing = false;
  QObject::connect(&window, &vat7::OfficeWindow::runFinished, [&] {
    if (!writing) {
      // Prepared: every ready row gets its record and its receipt, then the press.
      writing = true;
      int receipts = 0;
      for (const vat7::BatchRow& row : window.Rows()) {
        if (!row.Ready()) continue;
        const fs::path dir = folder / row.dir;
        vat7::FilingRecord record;
        record.state = vat7::FilingRecord::State::kAnswered;
        record.signing = vat7::FilingRecord::Signing::kPkcs12;
        record.refId = "40cf32ef75d875aed1330004" + std::to_string(10000000 + receipts++);
        record.status = 200;
        record.upo = vat7::UpoFileName(row.xml);
        vat7::WriteRecord(dir, row.xml, record);
        vat7::test::WriteBytes(dir / record.upo, vat7::test::answers::Receipt(record.refId));
      }
      window.Table()->selectAll();
      pauses.Begin();
      QTimer::singleShot(3000, [&] {
        idlePause = pauses.Longest();
        run.start();
        pauses.Begin();
        window.WriteUpoPdfs();
        if (!window.Running()) QApplication::exit(1);
      });
      return;
    }
    const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
    std::size_t written = 0;
    for (const vat7::BatchRow& row : window.Rows())
      written += fs::exists(folder / row.dir / vat7::UpoPdfFileName(row.xml));
    std::printf("upo_pdf %zu %zu %.3f %lld %lld %lld\n", written, window.Rows().size(), seconds,
                static_cast<long long>(pauses.Longest()), static_cast<long long>(pauses.LongestEnded()),
                static_cast<long long>(idlePause));
    QApplication::quit();
  });
  QTimer::singleShot(0, [&] { window.Prepare(); });
  return QApplication::exec();
}
