// The current user's proxy on Windows, read through WinHTTP: the Internet settings'
// static proxy with its bypass list, or the proxy an automatic configuration gives (its
// script, or the one found by detection). Built on Windows only.

#include "detail/system_proxy.h"

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace vat7::detail {
namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  if (!wide || !*wide) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(size - 1));
  return utf8;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entries of a WinHTTP list (separated by semicolons or blanks).
std::vector<std::string> Entries(const std::string& list) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find_first_of("; \t\r\n", at);
    if (end == std::string::npos) end = list.size();
    if (end > at) entries.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return entries;
}

// A proxy list's entry for https: "https=host:port" before a bare "host:port"; as an
// address for libcurl.
std::string PickProxy(const std::string& list) {
  std::string bare;
  for (const std::string& entry : Entries(list)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (bare.empty()) bare = entry;
    } else if (Lower(entry.substr(0, equals)) == "https") {
      bare = entry.substr(equals + 1);
      break;
    }
  }
  if (bare.empty()) return {};
  return bare.find("://") == std::string::npos ? "http://" + bare : bare;
}

// Whether a pattern with "*" wildcards matches the whole of text.
bool Matches(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The Internet settings' bypass list: "<local>" for names without a dot, else wildcard
// patterns of names or addresses.
bool Bypassed(const std::string& host, const std::string& list) {
  const std::string name = Lower(host);
  for (const std::string& entry : Entries(Lower(list))) {
    if (entry == "<local>" ? name.find('.') == std::string::npos : Matches(entry, name)) return true;
  }
  return false;
}

// What an automatic configuration says for url; false when none could be had.
bool AutomaticProxy(const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& settings, const std::wstring& url,
                    std::string& proxy) {
  HINTERNET session =
      WinHttpOpen(L"vat7", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return false;
  // The script's download and its detection bounded: a missing one must not hold a filing.
  WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.lpszAutoConfigUrl) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = settings.lpszAutoConfigUrl;
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  const bool found = WinHttpGetProxyForUrl(session, url.c_str(), &options, &info) == TRUE;
  if (found && info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy)
    proxy = PickProxy(Utf8(info.lpszProxy));
  if (info.lpszProxy) GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  WinHttpCloseHandle(session);
  return found;
}

// Whether the program runs under wine, whose WinHTTP ends the process in the automatic
// detection of a proxy (WPAD): there only the settings' script and static proxy are used.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string ReadProxyFor(const std::string& url, const std::string& host) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) return {};
  std::string proxy;
  bool decided = false;
  if (settings.lpszAutoConfigUrl || (settings.fAutoDetect && !UnderWine()))
    decided = AutomaticProxy(settings, Wide(url), proxy);
  if (!decided && settings.lpszProxy && !Bypassed(host, Utf8(settings.lpszProxyBypass)))
    proxy = PickProxy(Utf8(settings.lpszProxy));
  for (LPWSTR text : {settings.lpszAutoConfigUrl, settings.lpszProxy, settings.lpszProxyBypass})
    if (text) GlobalFree(text);
  return proxy;
}

}  // namespace

std::string WindowsProxyFor(const std::string& url, const std::string& host) {
  // An automatic configuration may take seconds to find: its answer is kept a while for
  // the requests of a run.
  static constexpr std::chrono::minutes kKeep{5};
  struct Kept {
    std::string proxy;
    std::chrono::steady_clock::time_point when;
  };
  // One lookup at a time: the workers of an office's run ask together at its start, and
  // one detection serves them all (wine's WinHTTP also fails when several detect at once).
  static std::mutex mutex;
  static std::map<std::string, Kept> kept;
  const std::lock_guard lock(mutex);
  const auto now = std::chrono::steady_clock::now();
  if (const auto found = kept.find(url); found != kept.end() && now - found->second.when < kKeep)
    return found->second.proxy;
  std::string proxy = ReadProxyFor(url, host);
  kept[url] = {proxy, now};
  return proxy;
}

}  // namespace vat7::detail

#endif  // _WIN32
