#pragma once
// A gateway in the test process for the office's filing runs: each client's declaration
// names the client ("<Klient>K07</Klient>"), the signed document is decoded from the
// request to find whose it is, and the client's script decides the answers. It counts
// the requests under way at once and keeps every request in order.

#include <openssl/evp.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/cp1250.h"
#include "filing/filing.h"
#include "gateway_answers.h"

namespace vat7::test {

class ScriptedOfficeGateway {
 public:
  enum class Plan {
    kAccept,       // 301 to the send, the receipt at the first question
    kProcessing,   // 301 to the send, 302 to the first question, then the receipt
    kReject,       // 301 to the send, 412 to the first question
    kRefuse,       // nothing listens: a NetworkError that never reached the gateway
    kCut,          // every send cut after it may have reached the gateway
    kNotAccepted,  // 301 to the send, then a receipt that says the document was not accepted
  };
  struct Request {
    std::string client;    // "K07"
    bool send = false;     // a send, else a question for the receipt
    std::string document;  // a send's decoded document
    std::string refId;     // a question's
    std::chrono::steady_clock::time_point start;
  };

  std::map<std::string, Plan> plans;  // by client; none: kAccept
  std::chrono::milliseconds sendDelay{0};
  std::chrono::milliseconds askDelay{0};

  Transport Send() {
    return [this](const Gateway& gateway, std::string_view action, std::string_view body) {
      return Answer(gateway, action, body);
    };
  }

  // From now on a request answers the caller's cancel (Gateway::cancel) as PostSoap does:
  // one held is abandoned (it may have reached the gateway), one asked after the cancel
  // fails at once and sends nothing.
  void AbandonAtCancel() {
    const std::lock_guard lock(mutex_);
    abandonAtCancel_ = true;
  }

  // Holds every send from the n-th (counted from 1) until Release().
  void HoldFrom(int n) {
    const std::lock_guard lock(mutex_);
    holdFrom_ = n;
  }
  // Waits until a request is held.
  void WaitHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_ > 0; });
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      holdFrom_ = 0;
    }
    changed_.notify_all();
  }

  std::vector<Request> Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  int MostAtOnce() const {
    const std::lock_guard lock(mutex_);
    return most_;
  }
  int Sends(const std::string& client) const {
    int n = 0;
    for (const Request& r : Requests()) n += r.send && r.client == client;
    return n;
  }

 private:
  static bool Cancelled(const Gateway& gateway) { return gateway.cancel && gateway.cancel(); }
  [[noreturn]] static void Abandon(bool reached) {
    throw NetworkError(NetworkError::Kind::kCancelled, reached,
                       Utf8ToCp1250Lossy("Połączenie przerwane na życzenie użytkownika"));
  }

  std::string Answer(const Gateway& gateway, std::string_view action, std::string_view body) {
    {
      const std::lock_guard lock(mutex_);
      if (abandonAtCancel_ && Cancelled(gateway)) Abandon(false);
    }
    const bool send = action != "urn:requestUPO";
    Request request{"", send, "", "", std::chrono::steady_clock::now()};
    if (send) {
      request.document = Decoded(Between(body, "document>", "</"));
      request.client = Between(request.document, "<Klient>", "</Klient>");
    } else {
      request.refId = Between(body, "refId>", "</");
      request.client = request.refId.substr(0, request.refId.find('-'));
    }
    int mine = 0;
    {
      std::unique_lock lock(mutex_);
      requests_.push_back(request);
      if (send) mine = ++sends_;
      most_ = std::max(most_, ++atOnce_);
      if (send && holdFrom_ > 0 && mine >= holdFrom_) {
        ++held_;
        changed_.notify_all();
        while (holdFrom_ != 0) {
          if (abandonAtCancel_ && Cancelled(gateway)) {
            --atOnce_;
            Abandon(true);
          }
          changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
      }
    }
    std::this_thread::sleep_for(send ? sendDelay : askDelay);
    std::string answer = Script(request, send);
    const std::lock_guard lock(mutex_);
    --atOnce_;
    return answer;
  }

  std::string Script(const Request& request, bool send) {
    const Plan plan = plans.count(request.client) ? plans.at(request.client) : Plan::kAccept;
    if (plan == Plan::kRefuse) {
      Leave();
      throw NetworkError(NetworkError::Kind::kRefused, false,
                         Utf8ToCp1250Lossy("Bramka nie odpowiada (odmowa połączenia)"));
    }
    if (plan == Plan::kCut && send) {
      Leave();
      throw NetworkError(NetworkError::Kind::kCut, true, Utf8ToCp1250Lossy("Połączenie przerwane"));
    }
    using namespace answers;
    if (send)
      return SendAnswer(request.client + "-" + std::to_string(Count(request.client)), 301, "w trakcie");
    if (plan == Plan::kReject) return UpoAnswer(412, "niezgodność danych");
    if (plan == Plan::kProcessing && Questions(request.client) == 1) return UpoAnswer(302, "wstępnie");
    if (plan == Plan::kNotAccepted)
      return UpoAnswer(200, "zakończone poprawnie", Receipt(request.refId, {.accepted = false}));
    return UpoAnswer(200, "zakończone poprawnie", Receipt(request.refId));
  }

  void Leave() {
    const std::lock_guard lock(mutex_);
    --atOnce_;
  }
  int Count(const std::string& client) {
    const std::lock_guard lock(mutex_);
    int n = 0;
    for (const Request& r : requests_) n += r.send && r.client == client;
    return n;
  }
  int Questions(const std::string& client) {
    const std::lock_guard lock(mutex_);
    int n = 0;
    for (const Request& r : requests_) n += !r.send && r.client == client;
    return n;
  }

  static std::string Between(std::string_view text, std::string_view open, std::string_view close) {
    const std::size_t from = text.find(open);
    if (from == std::string_view::npos) return "";
    const std::size_t start = from + open.size();
    return std::string(text.substr(start, text.find(close, start) - start));
  }
  static std::string Decoded(const std::string& base64) {
    std::string clean;
    for (char c : base64)
      if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
    std::string bytes(clean.size(), '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Request> requests_;
  int sends_ = 0;
  int atOnce_ = 0;
  int most_ = 0;
  int holdFrom_ = 0;
  int held_ = 0;
  bool abandonAtCancel_ = false;
};

}  // namespace vat7::test
