// The office window working a folder of client folders, as a bookkeeper runs it: the
// window on Qt's offscreen platform, "Przygotuj deklaracje" over every client for the
// month 2016-12 on two worker threads, and a timer of 1 ms beside it that measures how
// long the window's event loop ever stood still. Prints one line:
//   rows READY_ROWS SECONDS FOLDERS_PER_SECOND LONGEST_PAUSE_MS
// bench/office_bench.sh runs it beside vat7-cli batch on the same folders.
//   bench_office CLIENTS_DIR [JOBS]

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/office_window.h"
#include "office_window_bench.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_office CLIENTS_DIR [JOBS]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  const std::size_t jobs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2;

  const std::unique_ptr<vat7::OfficeWindow> opened = vat7::bench::OpenOfficeWindow(folder, jobs);
  vat7::OfficeWindow& window = *opened;
  vat7::bench::EventLoopPauses pauses;
  QElapsedTimer run;
  QObject::connect(&window, &vat7::OfficeWindow::runFinished, [&] {
    const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
    std::size_t ready = 0;
    for (const vat7::BatchRow& row : window.Rows()) ready += row.Ready();
    // Every row is in the table the user sees.
    const int shown = window.Table()->model()->rowCount();
    std::printf("rows %d %zu %.3f %.1f %lld\n", shown, ready, seconds,
                static_cast<double>(window.Rows().size()) / seconds,
                static_cast<long long>(pauses.Longest()));
    QApplication::quit();
  });
  QTimer::singleShot(0, [&] {
    pauses.Begin();
    run.start();
    window.Prepare();
  });
  return QApplication::exec();
}
