// The office window filing a month, as a bookkeeper runs it: the window on Qt's
// offscreen platform prepares every client of CLIENTS_DIR for 2016-12 (not timed), then
// "Wyślij gotowe" files every ready declaration with the PKCS#12 key of the gateway's
// local stand-in (tests/support/gateway_standin.h), whose scenario delayN answers every
// request after N ms with the receipt ready at the first question. A timer of 1 ms beside
// the run measures how long the window's event loop ever stood still. Prints one line:
//   filed ACCEPTED READY SECONDS LONGEST_PAUSE_MS WHEN_IT_ENDED_MS PEAK_KIB CPU_SECONDS WINDOW_CPU_SECONDS
//         HANDSHAKES TIMER_CPU_SECONDS
// (the peak of the program itself, the stand-in not counted; its processor time from
// the press, and the part of it the window's thread took; the TLS handshakes of the run;
// the part of that processor time the 1 ms timer itself takes, from its cost alone
// during two seconds before the press)
// bench/office_filing_bench.sh runs it at 100 and at 500 clients.
//   bench_office_filing CLIENTS_DIR [SCENARIO]      (default delay100)

#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/office_send_dialog.h"
#include "app/office_window.h"
#include "filing/https.h"
#include "gateway_standin.h"
#include "office_window_bench.h"

namespace {

// Fills the send dialog (once it is open) with the stand-in's key and address.
void AnswerSendDialog(const vat7::test::GatewayStandin& standin, const std::string& scenario) {
  QTimer::singleShot(0, [&standin, scenario] {
    auto* dialog = qobject_cast<vat7::OfficeSendDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    dialog->findChild<QComboBox*>(QStringLiteral("Bramka"))->setCurrentIndex(2);
    dialog->findChild<QLineEdit*>(QStringLiteral("Adres"))->setText(text(standin.Url(scenario)));
    dialog->findChild<QLineEdit*>(QStringLiteral("CA"))->setText(text(standin.Ca().string()));
    dialog->findChild<QRadioButton*>(QStringLiteral("Pkcs12"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("Plik"))->setText(text(standin.Pkcs12().string()));
    dialog->findChild<QLineEdit*>(QStringLiteral("Haslo"))->setText(text(standin.Pkcs12Password()));
    dialog->findChild<QPushButton*>(QStringLiteral("Wyslij"))->click();
  });
}

}  // namespace

// The program's own peak resident set (KiB) and processor seconds, the stand-in's not
// counted (it is a process of its own).
long PeakKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The processor time of the calling thread (the window's).
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_office_filing CLIENTS_DIR [SCENARIO]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  const std::string scenario = argc > 2 ? argv[2] : "delay100";
  vat7::test::GatewayStandin standin;

  const std::unique_ptr<vat7::OfficeWindow> opened = vat7::bench::OpenOfficeWindow(folder, 2);
  vat7::OfficeWindow& window = *opened;
  vat7::bench::EventLoopPauses pauses;
  QElapsedTimer run;
  bool filing = false;
  double cpuAtPress = 0;
  double windowCpuAtPress = 0;
  double tickerAlone = 0;  // processor seconds a second of the 1 ms timer takes alone
  QObject::connect(&window, &vat7::OfficeWindow::runFinished, [&] {
    if (!filing) {
      // Prepared: now the filing, timed from the press of the button.
      filing = true;
      // The 1 ms timer costs the window's thread processor time of its own: measured
      // alone for two seconds before the press, so that the program's share can be told
      // from the instrument's.
      tickerAlone = ThreadCpuSeconds();
      pauses.Begin();
      QTimer::singleShot(2000, [&] {
        tickerAlone = (ThreadCpuSeconds() - tickerAlone) / 2.0;
        AnswerSendDialog(standin, scenario);
        run.start();
        cpuAtPress = CpuSeconds();
        windowCpuAtPress = ThreadCpuSeconds();
        pauses.Begin();
        window.SendReady();
        if (!window.Running()) QApplication::exit(1);
      });
      return;
    }
    const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
    std::size_t accepted = 0, ready = 0;
    for (const vat7::BatchRow& row : window.Rows()) {
      ready += row.Ready();
      accepted += row.filing.state == vat7::RowFiling::State::kAccepted;
    }
    std::printf("filed %zu %zu %.3f %lld %lld %ld %.2f %.2f %llu %.2f\n", accepted, ready, seconds,
                static_cast<long long>(pauses.Longest()), static_cast<long long>(pauses.LongestEnded()),
                PeakKib(), CpuSeconds() - cpuAtPress, ThreadCpuSeconds() - windowCpuAtPress,
                static_cast<unsigned long long>(vat7::NewConnections()), tickerAlone * seconds);
    QApplication::quit();
  });
  QTimer::singleShot(0, [&] { window.Prepare(); });
  return QApplication::exec();
}
