// "Wyślij" in the window TF on Qt's offscreen platform: the filing dialog against the local
// stand-in of the gateway, on a copy of the demo (a taxpayer who is a natural person).

#include "app/filing_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/printers.h"
#include "app/window.h"
#include "common/cp1250.h"
#include "demo.h"
#include "fixture.h"
#include "gateway_standin.h"
#include "session/session.h"
#ifdef _WIN32
#include "windows_store_import.h"
#endif

namespace vat7 {
namespace {

constexpr char kAmount[] = "48213,07";  // typed; never to be found in a file
constexpr char kXml[] = "VAT-7(17)-2016-12-00.XML";

class NoPrinters : public PrinterList {
 public:
  QStringList Names() const override { return {}; }
  QString DefaultName() const override { return {}; }
};

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class FilingDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The dialog keeps its paths and gateway as settings: never in the user's own.
    static test::TempDir config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
  }

  void SetUp() override {
#ifdef _WIN32
    if (qEnvironmentVariableIsEmpty("VAT7_STANDIN_STATE")) GTEST_SKIP() << "no gateway stand-in running";
#endif
    test::StandinOptions options;
    options.processing = "301";
    standin = std::make_unique<test::GatewayStandin>(options);
    test::CopyDemo(dir.path());
    // Each test a day of its own in December: its declaration differs from every other
    // test's, so that a stand-in shared by the tests (under wine) never takes one test's
    // document for a duplicate of another's.
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    int day = 1;
    for (int i = 0; i < unit.current_test_suite()->total_test_count(); ++i)
      if (unit.current_test_suite()->GetTestInfo(i) == unit.current_test_info()) day = i + 1;
    window = std::make_unique<TF>(dir.path(), Date{day, 12, 2016}, std::make_unique<NoPrinters>());
    window->Messages().AnswerEvery(QMessageBox::Ok);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return window->GetSession().tickCount >= 1 && !window->GetSession().preview.paintBusy; },
        10000));
  }

  // Presses "Wyślij" and, in the dialog it opens, does what fill says and presses the
  // dialog's own "Wyślij"; returns the dialog's outcome once the filing ended.
  QString FileWith(const std::function<void(FilingDialog&)>& fill) {
    QString outcome;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<FilingDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      fill(*dialog);
      dialog->findChild<QComboBox*>(QStringLiteral("Bramka"))->setCurrentIndex(2);  // another address
      dialog->findChild<QLineEdit*>(QStringLiteral("Adres"))
          ->setText(QString::fromStdString(standin->Url("ok")));
      dialog->findChild<QLineEdit*>(QStringLiteral("CA"))
          ->setText(QString::fromStdString(test::StandinPath(standin->Ca().string()).string()));
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Wyslij")), Qt::LeftButton);
      QTest::qWaitFor([dialog] { return !dialog->Running() && !dialog->Outcome().isEmpty(); }, 60000);
      outcome = dialog->Outcome();
      // The README's picture of the dialog comes from here.
      if (const QByteArray shot = qgetenv("VAT7_FILING_DIALOG_SHOT"); !shot.isEmpty())
        dialog->grab().save(QString::fromLocal8Bit(shot));
      dialog->close();
    });
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("GBwys")), Qt::LeftButton);
    return outcome;
  }

  static void Authorization(FilingDialog& dialog, const char* amount) {
    dialog.findChild<QRadioButton*>(QStringLiteral("Autoryzacja"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("Kwota"))->setText(QString::fromUtf8(amount));
  }

  std::vector<std::string> History() const {
    std::vector<std::string> texts;
    auto* hist = window->findChild<QListWidget*>(QStringLiteral("Hist"));
    for (int i = 0; i < hist->count(); ++i) texts.push_back(hist->item(i)->text().toStdString());
    return texts;
  }

  std::vector<test::StandinRequest> Sends() const {
    std::vector<test::StandinRequest> sends;
    for (const test::StandinRequest& r : standin->Requests())
      if (r.operation.starts_with("send")) sends.push_back(r);
    return sends;
  }

  test::TempDir dir;
  std::unique_ptr<test::GatewayStandin> standin;
  std::unique_ptr<TF> window;
};

bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines)
    if (line.starts_with(prefix)) return true;
  return false;
}

TEST_F(FilingDialogTest, AuthorizationDataFileTheDeclarationAndKeepTheReceiptButNeverTheAmount) {
  const QString outcome = FileWith([](FilingDialog& d) { Authorization(d, kAmount); });
  EXPECT_TRUE(outcome.startsWith(QStringLiteral("UPO zapisane"))) << outcome.toStdString();

  const std::vector<test::StandinRequest> sends = Sends();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].operation, "sendUnsignDocument");
  EXPECT_EQ(sends[0].kind, "authorization");
  EXPECT_TRUE(sends[0].errors.empty()) << sends[0].errors.front();
  EXPECT_EQ(sends[0].form, "vat7_17");

  EXPECT_TRUE(std::filesystem::exists(dir.path() / "VAT-7(17)-2016-12-00-UPO.XML"));
  const std::vector<std::string> history = History();
  EXPECT_TRUE(AnyStartsWith(history, "Wysłano")) << "history without the send";
  EXPECT_TRUE(AnyStartsWith(history, "UPO zapisane")) << "history without the receipt";

  // The amount is in no file of the working directory, in either spelling, nor in the history.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = Slurp(entry.path());
    EXPECT_EQ(bytes.find("48213,07"), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find("48213.07"), std::string::npos) << entry.path();
  }
  for (const std::string& line : history) EXPECT_EQ(line.find("48213"), std::string::npos) << line;
}

TEST_F(FilingDialogTest, AFiledDeclarationIsAskedForItsReceiptUnlessTheUserConfirmsTheEarlierFiling) {
  ASSERT_TRUE(FileWith([](FilingDialog& d) { Authorization(d, kAmount); }).startsWith("UPO zapisane"));
  const std::string refId = Sends().at(0).refId;

  // "No": only the receipt is asked for again; the question names the earlier filing.
  window->Messages().Answer(QMessageBox::No);
  EXPECT_TRUE(FileWith([](FilingDialog& d) { Authorization(d, kAmount); }).contains("UPO zapisane"));
  ASSERT_FALSE(window->Messages().Asked().empty());
  EXPECT_TRUE(window->Messages().Asked().back().text.contains(QString::fromStdString(refId)));
  EXPECT_EQ(Sends().size(), 1u);

  // "Yes": sent again as a new document, the same bytes, so the gateway answers a duplicate.
  window->Messages().Answer(QMessageBox::Yes);
  EXPECT_TRUE(FileWith([](FilingDialog& d) { Authorization(d, kAmount); }).startsWith("UPO zapisane"));
  const std::vector<test::StandinRequest> sends = Sends();
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[1].duplicateOf, refId);
}

TEST_F(FilingDialogTest, APkcs12CertificateSignsTheDeclarationAndItsPasswordIsKeptNowhere) {
  const std::string password = standin->Pkcs12Password();
  const QString outcome = FileWith([&](FilingDialog& d) {
    d.findChild<QRadioButton*>(QStringLiteral("Pkcs12"))->setChecked(true);
    d.findChild<QLineEdit*>(QStringLiteral("Plik"))
        ->setText(QString::fromStdString(test::StandinPath(standin->Pkcs12().string()).string()));
    d.findChild<QLineEdit*>(QStringLiteral("Haslo"))->setText(QString::fromStdString(password));
  });
  EXPECT_TRUE(outcome.startsWith(QStringLiteral("UPO zapisane"))) << outcome.toStdString();
  const std::vector<test::StandinRequest> sends = Sends();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].operation, "sendDocument");
  EXPECT_EQ(sends[0].kind, "signed");
  EXPECT_TRUE(sends[0].errors.empty()) << sends[0].errors.front();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "VAT-7(17)-2016-12-00-UPO.XML"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    if (entry.is_regular_file())
      EXPECT_EQ(Slurp(entry.path()).find(password), std::string::npos) << entry.path();
  for (const std::string& line : History()) EXPECT_EQ(line.find(password), std::string::npos) << line;
}

#ifndef _WIN32
// A certificate picked from the list: the stand-in's token found through p11-kit (its
// SoftHSM2 store named by SOFTHSM2_CONF, the module registered by a user configuration
// under a HOME of the test's own, or for root, whose user configuration p11-kit does not
// read, by the softhsm2 package), the list made off the window's thread, the declaration
// signed on that token; the settings keep the way and the thumbprint, never the PIN.
TEST_F(FilingDialogTest, ACertificateFromTheListSignsAndOnlyItsThumbprintIsKept) {
  standin.reset();
  standin = std::make_unique<test::GatewayStandin>(test::StandinOptions{true, "301"});
  test::TempDir home;
  const std::filesystem::path modules = home.path() / ".config" / "pkcs11" / "modules";
  std::filesystem::create_directories(modules);
  test::WriteBytes(modules / "vat7-standin.module", "module: " + standin->Pkcs11Module().string() + "\n");
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home.path().string()));
  qputenv("SOFTHSM2_CONF", QByteArray::fromStdString(standin->SoftHsm2Conf().string()));
  const std::filesystem::path fingerprint = home.path() / "fingerprint";
  ASSERT_EQ(std::system(("openssl x509 -noout -fingerprint -sha1 -in '" +
                         standin->SignerCertificate().string() + "' >'" + fingerprint.string() + "'")
                            .c_str()),
            0);
  std::string thumbprint = Slurp(fingerprint);
  thumbprint = thumbprint.substr(thumbprint.find('=') + 1);
  std::erase(thumbprint, ':');
  std::erase(thumbprint, '\n');
  QString shown;
  const QString outcome = FileWith([&](FilingDialog& d) {
    d.findChild<QRadioButton*>(QStringLiteral("Lista"))->setChecked(true);
    auto* list = d.findChild<QComboBox*>(QStringLiteral("Certyfikat"));
    const int at = [&] {
      QTest::qWaitFor([&] { return list->findData(QString::fromStdString(thumbprint)) >= 0; }, 30000);
      return list->findData(QString::fromStdString(thumbprint));
    }();
    if (at < 0) {
      ADD_FAILURE() << list->count() << " listed; " << list->toolTip().toStdString();
      return;
    }
    shown = list->itemText(at);
    list->setCurrentIndex(at);
    d.findChild<QLineEdit*>(QStringLiteral("Pin"))->setText(QString::fromStdString(standin->Pin()));
  });
  qputenv("HOME", oldHome);
  ASSERT_FALSE(shown.isEmpty()) << "the stand-in's certificate is not on the list";
  EXPECT_NE(shown.indexOf(QStringLiteral("ważny od")), -1) << shown.toStdString();
  EXPECT_EQ(shown.indexOf(QStringLiteral("WYGASŁ")), -1) << shown.toStdString();
  EXPECT_TRUE(outcome.startsWith(QStringLiteral("UPO zapisane"))) << outcome.toStdString();
  const std::vector<test::StandinRequest> sends = Sends();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].kind, "signed");
  EXPECT_TRUE(sends[0].errors.empty()) << sends[0].errors.front();
  const QSettings settings(QStringLiteral("vat7"), QStringLiteral("VAT-7"));
  EXPECT_EQ(settings.value(QStringLiteral("wysylka/certyfikat")).toString().toStdString(), thumbprint);
  EXPECT_EQ(settings.value(QStringLiteral("wysylka/sposob")).toInt(), 3);
  for (const QString& key : settings.allKeys())
    EXPECT_NE(settings.value(key).toString().toStdString(), standin->Pin()) << key.toStdString();
}
#endif

#ifdef _WIN32
// A certificate of the Windows store picked from the list (the stand-in's, imported into
// the store with its key): shown as the store's and sent with the PIN field empty (the
// key's provider asks in its own window, if at all), signed and accepted.
TEST_F(FilingDialogTest, AStoreCertificateFromTheListSignsWithoutThePinField) {
  const test::StoreImport imported(standin->Pkcs12(), standin->Pkcs12Password());
  const std::string thumbprint = test::PemThumbprint(standin->SignerCertificate());
  ASSERT_EQ(thumbprint.size(), 40u);
  QString shown;
  const QString outcome = FileWith([&](FilingDialog& d) {
    d.findChild<QRadioButton*>(QStringLiteral("Lista"))->setChecked(true);
    auto* list = d.findChild<QComboBox*>(QStringLiteral("Certyfikat"));
    QTest::qWaitFor([&] { return list->findData(QString::fromStdString(thumbprint)) >= 0; }, 30000);
    const int at = list->findData(QString::fromStdString(thumbprint));
    if (at < 0) {
      ADD_FAILURE() << list->count() << " listed; " << list->toolTip().toStdString();
      return;
    }
    shown = list->itemText(at);
    list->setCurrentIndex(at);
    d.findChild<QLineEdit*>(QStringLiteral("Pin"))->clear();
  });
  EXPECT_NE(shown.indexOf(QStringLiteral("magazyn certyfikatów Windows")), -1) << shown.toStdString();
  EXPECT_TRUE(outcome.startsWith(QStringLiteral("UPO zapisane"))) << outcome.toStdString();
  const std::vector<test::StandinRequest> sends = Sends();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].kind, "signed");
  EXPECT_TRUE(sends[0].errors.empty()) << sends[0].errors.front();
}
#endif

TEST_F(FilingDialogTest, AnAmountThatIsNoAmountSendsNothing) {
  const QString outcome = FileWith([](FilingDialog& d) { Authorization(d, "dwanaście"); });
  EXPECT_TRUE(outcome.startsWith(QStringLiteral("! "))) << outcome.toStdString();
  EXPECT_TRUE(Sends().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "VAT-7(17)-2016-12-00-UPO.XML"));
}

// "Przerwij" while the request waits at a slow gateway: the filing is abandoned within a
// second and the dialog closes; the record says what a cut connection leaves.
TEST_F(FilingDialogTest, PrzerwijAbandonsTheFilingUnderWayWithinASecondAndCloses) {
  QString outcome;
  bool ended = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<FilingDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    Authorization(*dialog, kAmount);
    dialog->findChild<QComboBox*>(QStringLiteral("Bramka"))->setCurrentIndex(2);
    dialog->findChild<QLineEdit*>(QStringLiteral("Adres"))
        ->setText(QString::fromStdString(standin->Url("slow")));
    dialog->findChild<QLineEdit*>(QStringLiteral("CA"))
        ->setText(QString::fromStdString(test::StandinPath(standin->Ca().string()).string()));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Wyslij")), Qt::LeftButton);
    // The send is under way: the stand-in holds its answer for seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Sends().empty(); }, 10000));
    auto* close = dialog->findChild<QPushButton*>(QStringLiteral("Zamknij"));
    EXPECT_TRUE(dialog->Running());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_EQ(close->text(), QStringLiteral("Przerwij"));
    QTest::mouseClick(close, Qt::LeftButton);
    ended = QTest::qWaitFor([dialog] { return !dialog->Running() && !dialog->isVisible(); }, 1000);
    outcome = dialog->Outcome();
  });
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("GBwys")), Qt::LeftButton);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(outcome.startsWith(QStringLiteral("! "))) << outcome.toStdString();
  EXPECT_NE(outcome.indexOf(QString::fromUtf8("przerwane na życzenie użytkownika")), -1)
      << outcome.toStdString();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "VAT-7(17)-2016-12-00-UPO.XML"));
}

// The proxy field: an address with a password is refused before anything is sent and is
// kept nowhere; "brak" files directly and is kept as the setting.
TEST_F(FilingDialogTest, TheProxyFieldRefusesAPasswordAndKeepsTheChoice) {
  QString outcome;
  bool refusedBeforeSending = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<FilingDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    Authorization(*dialog, kAmount);
    dialog->findChild<QComboBox*>(QStringLiteral("Bramka"))->setCurrentIndex(2);
    dialog->findChild<QLineEdit*>(QStringLiteral("Adres"))
        ->setText(QString::fromStdString(standin->Url("ok")));
    dialog->findChild<QLineEdit*>(QStringLiteral("CA"))
        ->setText(QString::fromStdString(test::StandinPath(standin->Ca().string()).string()));
    auto* proxy = dialog->findChild<QComboBox*>(QStringLiteral("Proxy"));
    proxy->setCurrentText(QStringLiteral("http://jan:tajne@proxy.biuro:3128"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Wyslij")), Qt::LeftButton);
    refusedBeforeSending = !dialog->Running() && Sends().empty();
    proxy->setCurrentText(QStringLiteral("brak"));
    // The amount's field was emptied only if the filing started: typed again when not.
    if (dialog->findChild<QLineEdit*>(QStringLiteral("Kwota"))->text().isEmpty())
      Authorization(*dialog, kAmount);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Wyslij")), Qt::LeftButton);
    EXPECT_TRUE(
        QTest::qWaitFor([dialog] { return !dialog->Running() && !dialog->Outcome().isEmpty(); }, 60000));
    outcome = dialog->Outcome();
    dialog->close();
  });
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("GBwys")), Qt::LeftButton);
  EXPECT_TRUE(refusedBeforeSending);
  ASSERT_FALSE(window->Messages().Asked().empty());
  const QString refusal = window->Messages().Asked().front().text;
  EXPECT_NE(refusal.indexOf(QStringLiteral("https_proxy")), -1) << refusal.toStdString();
  EXPECT_EQ(refusal.indexOf(QStringLiteral("tajne")), -1) << refusal.toStdString();
  EXPECT_TRUE(outcome.startsWith(QStringLiteral("UPO zapisane"))) << outcome.toStdString();
  const QSettings settings(QStringLiteral("vat7"), QStringLiteral("VAT-7"));
  EXPECT_EQ(settings.value(QStringLiteral("wysylka/proxy")).toString(), QStringLiteral("brak"));
  for (const QString& key : settings.allKeys())
    EXPECT_EQ(settings.value(key).toString().indexOf(QStringLiteral("tajne")), -1) << key.toStdString();
}

}  // namespace
}  // namespace vat7
