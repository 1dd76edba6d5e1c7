/*
 * Starts or attaches to a helper process and turns the files it leaves in a state directory into
 * C++ values. The constructor takes the directory named by VAT7_STANDIN_STATE, or spawns the
 * process and waits for ready.json; ReadReady then fills in ports, paths and passwords, so the
 * accessors have their values once construction succeeds. Requests rereads requests.jsonl on every
 * call, from the byte offset noted when attaching, and passes each finished line through
 * JsonReader and RequestOf. Only a process started here is stopped: pid_ stays 0 when attached.
 */
#include "gateway_standin.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare environ; Start hands it to the child so that it
// inherits this environment.
extern char** environ;
#endif

namespace vat7::test {
namespace {

// The little JSON that ready.json and requests.jsonl hold: objects, arrays, strings,
// numbers, true, false, null.
struct Json {
  // Tells which of the members below holds the value; the others keep their defaults.
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // A missing key gives a shared null value instead of an exception, and so does a value that is
  // not an object, since its fields are empty. Lookups can therefore be followed by Str() or Int()
  // without a check.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    const auto found = fields.find(key);
    return found == fields.end() ? none : found->second;
  }
  std::string Str() const { return type == Type::kString ? text : std::string(); }
  int Int() const { return type == Type::kNumber ? static_cast<int>(number) : 0; }
};

// Recursive descent over one text: at_ is the next unread byte and never passes the end. The text
// is only viewed, so it must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  Json Document() {
    Json value = Value();
    Space();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("stand-in JSON: " + what + " at " + std::to_string(at_));
  }
  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // A word cut off by the end of the text does not match, because substr then returns fewer
    // characters. On a mismatch at_ stays put, so the next word can be tried at the same place.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  Json Value() {
    Space();
    if (at_ >= text_.size()) Fail("end of text");
    Json value;
    const char c = text_[at_];
    if (c == '{') return Object();
    if (c == '[') return Array();
    if (c == '"') {
      value.type = Json::Type::kString;
      value.text = String();
    } else if (Word("true")) {
      value.type = Json::Type::kBool;
      value.boolean = true;
    } else if (Word("false")) {
      value.type = Json::Type::kBool;
    } else if (Word("null")) {
      value.type = Json::Type::kNull;
    } else {
      // Collects every character a number may contain and leaves the interpretation to strtod,
      // which needs the terminated copy because a string_view has no closing zero.
      const std::size_t start = at_;
      while (at_ < text_.size() &&
             std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
        ++at_;
      if (start == at_) Fail("unexpected character");
      value.type = Json::Type::kNumber;
      value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    }
    return value;
  }

  Json Object() {
    Json value;
    value.type = Json::Type::kObject;
    ++at_;
    if (Take('}')) return value;
    do {
      Space();
      if (at_ >= text_.size() || text_[at_] != '"') Fail("a key expected");
      std::string key = String();
      if (!Take(':')) Fail("':' expected");
      // When a key is repeated, the last value wins.
      value.fields[key] = Value();
    } while (Take(','));
    if (!Take('}')) Fail("'}' expected");
    return value;
  }

  Json Array() {
    Json value;
    value.type = Json::Type::kArray;
    ++at_;
    if (Take(']')) return value;
    do value.items.push_back(Value());
    while (Take(','));
    if (!Take(']')) Fail("']' expected");
    return value;
  }

  unsigned Hex4() {
    if (at_ + 4 > text_.size()) Fail("short \\u escape");
    const unsigned code = static_cast<unsigned>(std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16));
    at_ += 4;
    return code;
  }

  // Appends code as one to four UTF-8 bytes. For example 0x142 takes the second branch: 0xC0 | 5
  // and 0x80 | 2 give the bytes C5 82.
  static void PutUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string String() {
    ++at_;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) Fail("end of text in an escape");
      const char e = text_[at_++];
      // The two strings run in parallel: the letter at an index of kFrom stands for the character
      // at the same index of kTo, so n, at index 5, becomes a line feed.
      static const std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
      if (const auto i = kFrom.find(e); i != std::string_view::npos) {
        out += kTo[i];
      } else if (e == 'u') {
        unsigned code = Hex4();
        // Characters above 0xFFFF come as two escapes, ten bits in each. D83D and DE00 give
        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (code >= 0xD800 && code < 0xDC00 && Word("\\u"))
          code = 0x10000 + ((code - 0xD800) << 10) + (Hex4() - 0xDC00);
        PutUtf8(out, code);
      } else {
        Fail("unknown escape");
      }
    }
    if (at_ >= text_.size()) Fail("unterminated string");
    ++at_;
    return out;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Gives an empty string when the file cannot be opened; ReadReady and Requests rely on that.
// Binary mode keeps byte positions equal to those on disk, as the offset in Requests needs.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

StandinRequest RequestOf(const Json& line) {
  StandinRequest request;
  request.time = line["time"].Str();
  request.scenario = line["scenario"].Str();
  request.port = line["port"].Str();
  request.operation = line["operation"].Str();
  request.refId = line["refId"].Str();
  request.status = line["status"].Int();
  request.statusText = line["statusText"].Str();
  request.sha256 = line["sha256"].Str();
  request.kind = line["kind"].Str();
  for (const auto& error : line["errors"].items) request.errors.push_back(error.Str());
  // Only an explicit false counts as unanswered; a line without the field is taken as answered.
  request.answered = line["answered"].type != Json::Type::kBool || line["answered"].boolean;
  request.duplicateOf = line["duplicateOf"].Str();
  request.finalStatus = line["finalStatus"].Int();
  request.form = line["form"].Str();
  request.mixed = line["mixed"].Str();
  return request;
}

#ifndef _WIN32
// Asks without blocking. A true result has also reaped the child, so its pid may be reused and
// must not be signalled or waited for again.
bool Exited(long pid) {
  int status = 0;
  return waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == static_cast<pid_t>(pid);
}
#endif

}  // namespace

std::filesystem::path StandinPath(const std::string& linuxPath) {
#ifdef _WIN32
  std::string windows = linuxPath;
  if (!windows.empty() && windows.front() == '/') {
    windows = "Z:" + windows;
    for (char& c : windows)
      if (c == '/') c = '\\';
  }
  // Going through u8string makes the bytes count as UTF-8; a plain std::string would be read in
  // the Windows code page.
  return std::filesystem::path(std::u8string(windows.begin(), windows.end()));
#else
  return std::filesystem::path(linuxPath);
#endif
}

GatewayStandin::GatewayStandin(const StandinOptions& options) {
  if (const char* state = std::getenv("VAT7_STANDIN_STATE"); state != nullptr && *state != '\0') {
    shared_ = true;
    state_ = StandinPath(state);
    ReadReady();
    std::error_code ignored;
    // Requests logged before this point belong to earlier users of the shared process. When there
    // is no log yet, file_size returns -1 and reading starts at 0.
    requestsFrom_ = std::filesystem::file_size(state_ / "requests.jsonl", ignored);
    if (requestsFrom_ == static_cast<std::uintmax_t>(-1)) requestsFrom_ = 0;
    return;
  }
  Start(options);
}

GatewayStandin::~GatewayStandin() { Stop(); }

// May be called repeatedly, since pid_ is cleared after the first time. The blocking waitpid keeps
// the child from staying behind as a zombie.
void GatewayStandin::Stop() {
#ifndef _WIN32
  if (pid_ > 0) {
    kill(static_cast<pid_t>(pid_), SIGTERM);
    int status = 0;
    waitpid(static_cast<pid_t>(pid_), &status, 0);
    pid_ = 0;
  }
#endif
}

void GatewayStandin::Start(const StandinOptions& options) {
#ifdef _WIN32
  (void)options;
  throw std::runtime_error(
      "the gateway stand-in runs on the Linux side: start it there and set VAT7_STANDIN_STATE to its state "
      "directory");
#else
  temp_ = std::make_unique<TempDir>();
  state_ = temp_->path() / "standin";
  std::vector<std::string> args = {VAT7_STANDIN_PYTHON, VAT7_STANDIN_SCRIPT,  "--state",
                                   state_.string(),     "--exit-with-parent", "--processing",
                                   options.processing};
  if (options.token) args.emplace_back("--token");
  // argv points into the strings of args, so args must not change from here until the spawn. The
  // list ends with a null pointer, as posix_spawn requires.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string output = (temp_->path() / "standin.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in order: descriptor 1 is opened on the file first, then 2 becomes a copy of
  // it, so both streams land in standin.out for the error message below.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + args[0] + " for the gateway stand-in");
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(state_ / "ready.json")) {
    // Checked on every round, so a child that dies early is reported at once instead of after 60
    // seconds. If it is gone it has been reaped already, and Stop is skipped.
    const bool gone = Exited(pid_);
    if (gone || std::chrono::steady_clock::now() > deadline) {
      if (!gone) Stop();
      pid_ = 0;
      throw std::runtime_error("the gateway stand-in did not start: " + ReadAll(output));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A constructor that throws never gets its destructor run, so the child has to be stopped here.
  try {
    ReadReady();
  } catch (...) {
    Stop();
    throw;
  }
#endif
}

void GatewayStandin::ReadReady() {
  const auto file = state_ / "ready.json";
  const std::string text = ReadAll(file);
  if (text.empty()) throw std::runtime_error("no gateway stand-in ready in " + state_.string());
  const Json ready = JsonReader(text).Document();
  port_ = ready["port"].Int();
  untrustedPort_ = ready["untrusted_port"].Int();
  ca_ = StandinPath(ready["ca"].Str());
  p12_ = StandinPath(ready["p12"].Str());
  expiredP12_ = StandinPath(ready["p12_expired"].Str());
  signerCert_ = StandinPath(ready["signer_cert"].Str());
  p12Password_ = ready["p12_password"].Str();
  const std::string conf = ready["softhsm2_conf"].Str();
  softhsm2Conf_ = conf.empty() ? std::filesystem::path() : StandinPath(conf);
  const std::string module = ready["pkcs11_module"].Str();
  pkcs11Module_ = module.empty() ? std::filesystem::path() : StandinPath(module);
  pin_ = ready["pin"].Str();
  tokenLabel_ = ready["token_label"].Str();
  // A missing or mistyped port reads as 0 and a missing path as empty, so this one test catches an
  // incomplete file.
  if (port_ == 0 || untrustedPort_ == 0 || ca_.empty())
    throw std::runtime_error("incomplete " + file.string());
}

std::string GatewayStandin::Url(std::string_view scenario) const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/" + std::string(scenario) + "/uslugi/dokumenty";
}

std::string GatewayStandin::UntrustedUrl(std::string_view scenario) const {
  return "https://127.0.0.1:" + std::to_string(untrustedPort_) + "/" + std::string(scenario) +
         "/uslugi/dokumenty";
}

std::vector<StandinRequest> GatewayStandin::Requests() const {
  const std::string text = ReadAll(state_ / "requests.jsonl");
  std::vector<StandinRequest> requests;
  // A log now shorter than the noted offset yields no requests, because reading then starts at its
  // end.
  std::size_t at = requestsFrom_ < text.size() ? static_cast<std::size_t>(requestsFrom_) : text.size();
  // Only whole lines: the stand-in may be writing the last one.
  for (std::size_t end = text.find('\n', at); end != std::string::npos; end = text.find('\n', at)) {
    requests.push_back(RequestOf(JsonReader(std::string_view(text).substr(at, end - at)).Document()));
    at = end + 1;
  }
  return requests;
}

}  // namespace vat7::test
