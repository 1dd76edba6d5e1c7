#include "filing/secret.h"

#include <openssl/crypto.h>

#include <mutex>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/prctl.h>
#endif

namespace vat7 {

namespace {

std::mutex dumpsMutex;
int dumpsHolders = 0;
#ifdef _WIN32
UINT errorModeBefore = 0;
DWORD werFlagsBefore = 0;
bool werFlagsRead = false;

// Windows Error Reporting's flags through wer.dll, loaded when needed (documented API).
using WerSetFlagsFn = HRESULT(WINAPI*)(DWORD);
using WerGetFlagsFn = HRESULT(WINAPI*)(HANDLE, PDWORD);
HMODULE Wer() {
  static HMODULE wer = LoadLibraryW(L"wer.dll");
  return wer;
}
#else
int dumpableBefore = 1;
#endif

}  // namespace

NoCoreDumps::NoCoreDumps() {
  const std::lock_guard<std::mutex> lock(dumpsMutex);
  if (dumpsHolders++ > 0) return;
#ifdef _WIN32
  errorModeBefore = SetErrorMode(0);
  SetErrorMode(errorModeBefore | SEM_NOGPFAULTERRORBOX);
  if (HMODULE wer = Wer()) {
    const auto get =
        reinterpret_cast<WerGetFlagsFn>(reinterpret_cast<void (*)()>(GetProcAddress(wer, "WerGetFlags")));
    const auto set =
        reinterpret_cast<WerSetFlagsFn>(reinterpret_cast<void (*)()>(GetProcAddress(wer, "WerSetFlags")));
    werFlagsRead = get != nullptr && SUCCEEDED(get(GetCurrentProcess(), &werFlagsBefore));
    // WER_FAULT_REPORTING_FLAG_NOHEAP (1): no heap in a dump; WER_FAULT_REPORTING_NO_UI (0x20).
    if (set != nullptr) set((werFlagsRead ? werFlagsBefore : 0) | 0x1 | 0x20);
  }
#else
  const int now = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  dumpableBefore = now < 0 ? 1 : now;
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

NoCoreDumps::~NoCoreDumps() {
  const std::lock_guard<std::mutex> lock(dumpsMutex);
  if (--dumpsHolders > 0) return;
#ifdef _WIN32
  SetErrorMode(errorModeBefore);
  if (HMODULE wer = Wer()) {
    const auto set =
        reinterpret_cast<WerSetFlagsFn>(reinterpret_cast<void (*)()>(GetProcAddress(wer, "WerSetFlags")));
    if (set != nullptr) set(werFlagsRead ? werFlagsBefore : 0);
  }
#else
  prctl(PR_SET_DUMPABLE, dumpableBefore, 0, 0, 0);
#endif
}

void WipeBytes(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

Secret::Secret(std::string_view bytes) : bytes_(bytes) {}

Secret Secret::Adopt(std::string&& text) {
  Secret secret;
  // A string's move takes its heap buffer; a short text kept inside the object is copied,
  // and then wiped where it was.
  secret.bytes_ = std::move(text);
  text.resize(text.capacity());
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
  return secret;
}

Secret Secret::Take(std::string& text) {
  Secret secret(text);
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
  return secret;
}

Secret::~Secret() { Wipe(); }

Secret::Secret(Secret&& other) noexcept {
  // Reserved first so that the bytes are copied once and never left in a moved-from
  // buffer of a small string.
  bytes_.reserve(other.bytes_.size());
  bytes_.assign(other.bytes_);
  other.Wipe();
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    Wipe();
    bytes_.reserve(other.bytes_.size());
    bytes_.assign(other.bytes_);
    other.Wipe();
  }
  return *this;
}

void Secret::Wipe() noexcept {
  // The whole capacity: a shorter text may have followed a longer one in the buffer.
  if (bytes_.capacity() > 0) {
    bytes_.resize(bytes_.capacity());
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
  }
  bytes_.clear();
}

}  // namespace vat7
