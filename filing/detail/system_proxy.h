#pragma once
// The system's proxy settings of Windows, for the network of the filing (filing/https.cpp).

#include <string>

namespace vat7::detail {

#ifdef _WIN32
// The proxy the current user's settings name for url (host its host): the static one of
// the Internet settings unless its bypass list names host, or the one an automatic
// configuration (script or detection) gives. "http://host:port", or "" for a direct
// connection (or when the settings cannot be read).
std::string WindowsProxyFor(const std::string& url, const std::string& host);
#endif

}  // namespace vat7::detail
