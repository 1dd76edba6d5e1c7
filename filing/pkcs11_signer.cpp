// The key of a PKCS#11 token through its vendor's module, loaded at run time.

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// The PKCS#11 ABI on Windows packs its structures to one byte.
#ifdef _WIN32
#pragma pack(push, 1)
#endif
#include <p11-kit/pkcs11.h>
#ifdef _WIN32
#pragma pack(pop)
#endif

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/cp1250.h"
#include "common/files.h"
#include "detail/certificate.h"
#include "detail/crypto.h"
#include "filing/certificates.h"
#include "filing/errors.h"
#include "filing/signer.h"

namespace vat7 {
namespace {

using Kind = SigningError::Kind;

std::string ReturnCode(CK_RV rv) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(rv));
  return text;
}

[[noreturn]] void Fail(CK_RV rv, std::string_view utf8What) {
  Kind kind = Kind::kOther;
  std::string why = "błąd modułu " + ReturnCode(rv);
  switch (rv) {
    case CKR_PIN_INCORRECT:
    case CKR_PIN_LEN_RANGE:
      kind = Kind::kWrongSecret;
      why = "błędny PIN";
      break;
    case CKR_PIN_LOCKED:
      kind = Kind::kLocked;
      why = "PIN jest zablokowany";
      break;
    case CKR_PIN_EXPIRED:
      kind = Kind::kLocked;
      why = "PIN wygasł i trzeba go zmienić";
      break;
    case CKR_DEVICE_REMOVED:
    case CKR_TOKEN_NOT_PRESENT:
      why = "karta została wyjęta z czytnika";
      break;
    case CKR_SESSION_HANDLE_INVALID:
    case CKR_SESSION_CLOSED:
      why = "sesja z kartą została zamknięta";
      break;
    default:
      break;
  }
  throw SigningError(kind, Cp("Token PKCS#11: ") + Cp(utf8What) + ": " + Cp(why));
}

void Check(CK_RV rv, std::string_view utf8What) {
  if (rv != CKR_OK) Fail(rv, utf8What);
}

// One loaded module, shared by every Signer of the process that uses it: a module is
// initialised once per process and finalised when its last user goes.
class Module {
 public:
  static std::shared_ptr<Module> Get(const std::filesystem::path& file);
  ~Module();
  CK_FUNCTION_LIST* Functions() const { return functions_; }

 private:
  Module() = default;
  void Load(const std::filesystem::path& file);
#ifdef _WIN32
  HMODULE library_ = nullptr;
#else
  void* library_ = nullptr;
#endif
  CK_FUNCTION_LIST* functions_ = nullptr;
  bool initialised_ = false;
};

std::string ModuleLabel(const std::filesystem::path& file) {
  return "\"" + Utf8ToCp1250Lossy(Utf8FromPath(file)) + "\"";
}

[[noreturn]] void ModuleFailure(const std::filesystem::path& file, std::string_view utf8Why) {
  throw SigningError(Kind::kModule,
                     Cp("Nie można użyć modułu PKCS#11 ") + ModuleLabel(file) + ": " + Cp(utf8Why));
}

void Module::Load(const std::filesystem::path& file) {
  CK_C_GetFunctionList getList = nullptr;
#ifdef _WIN32
  library_ = LoadLibraryW(file.wstring().c_str());
  if (library_ == nullptr)
    ModuleFailure(file, "nie daje się wczytać (błąd systemu nr " + std::to_string(GetLastError()) + ")");
  getList = reinterpret_cast<CK_C_GetFunctionList>(
      reinterpret_cast<void (*)()>(GetProcAddress(library_, "C_GetFunctionList")));
#else
  library_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    const char* why = dlerror();
    ModuleFailure(file, std::string("nie daje się wczytać (") + (why != nullptr ? why : "?") + ")");
  }
  getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library_, "C_GetFunctionList"));
#endif
  if (getList == nullptr) ModuleFailure(file, "to nie jest moduł PKCS#11 (brak C_GetFunctionList)");
  if (getList(&functions_) != CKR_OK || functions_ == nullptr)
    ModuleFailure(file, "moduł nie podał swoich funkcji");
  CK_C_INITIALIZE_ARGS args{};
  args.flags = CKF_OS_LOCKING_OK;
  const CK_RV rv = functions_->C_Initialize(&args);
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED)
    ModuleFailure(file, "moduł nie dał się uruchomić (" + ReturnCode(rv) + ")");
  // Initialised by someone else in the process: that one finalises it.
  initialised_ = rv == CKR_OK;
}

Module::~Module() {
  if (initialised_) functions_->C_Finalize(nullptr);
#ifdef _WIN32
  if (library_ != nullptr) FreeLibrary(library_);
#else
  if (library_ != nullptr) dlclose(library_);
#endif
}

std::shared_ptr<Module> Module::Get(const std::filesystem::path& file) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::weak_ptr<Module>> loaded;
  // One entry per library, however it is named (a relative name, a link).
  std::error_code error;
  std::filesystem::path key = std::filesystem::weakly_canonical(file, error);
  if (error) key = file;
  std::lock_guard lock(mutex);
  if (std::shared_ptr<Module> module = loaded[key].lock()) return module;
  std::shared_ptr<Module> module(new Module);
  module->Load(file);
  loaded[key] = module;
  return module;
}

// An attribute's bytes; empty when the object has none or hides it.
std::string Attribute(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                      CK_ATTRIBUTE_TYPE type) {
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  if (functions->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK ||
      attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION)
    return {};
  std::string value(attribute.ulValueLen, '\0');
  attribute.pValue = value.data();
  if (functions->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK) return {};
  value.resize(attribute.ulValueLen);
  return value;
}

std::vector<CK_OBJECT_HANDLE> FindObjects(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session,
                                          std::vector<CK_ATTRIBUTE> query) {
  std::vector<CK_OBJECT_HANDLE> found;
  Check(functions->C_FindObjectsInit(session, query.data(), query.size()), "przeszukanie tokenu");
  CK_OBJECT_HANDLE batch[16];
  CK_ULONG count = 0;
  CK_RV rv;
  while ((rv = functions->C_FindObjects(session, batch, 16, &count)) == CKR_OK && count > 0)
    found.insert(found.end(), batch, batch + count);
  functions->C_FindObjectsFinal(session);
  Check(rv, "przeszukanie tokenu");
  return found;
}

using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

// nullptr-holding when der is no certificate.
CertificatePtr ParsedCertificate(const std::string& der) {
  const auto* at = reinterpret_cast<const unsigned char*>(der.data());
  return CertificatePtr(d2i_X509(nullptr, &at, static_cast<long>(der.size())), X509_free);
}

struct Certificate {
  std::string id, der, modulus;
};

// The RSA modulus of a certificate's public key, big-endian without leading zeros;
// empty for another kind of key.
std::string CertificateModulus(X509* cert) {
  EVP_PKEY* key = X509_get0_pubkey(cert);
  BIGNUM* n = nullptr;
  if (key == nullptr || EVP_PKEY_get_bn_param(key, "n", &n) != 1) return {};
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(n)), '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(n);
  return bytes;
}

std::string WithoutLeadingZeros(std::string bytes) {
  const std::size_t first = bytes.find_first_not_of('\0');
  bytes.erase(0, first == std::string::npos ? bytes.size() : first);
  return bytes;
}

std::vector<Certificate> Certificates(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session) {
  CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
  CK_CERTIFICATE_TYPE x509 = CKC_X_509;
  std::vector<Certificate> certificates;
  for (const CK_OBJECT_HANDLE object : FindObjects(functions, session,
                                                   {{CKA_CLASS, &certificateClass, sizeof certificateClass},
                                                    {CKA_CERTIFICATE_TYPE, &x509, sizeof x509}})) {
    Certificate c{
        Attribute(functions, session, object, CKA_ID), Attribute(functions, session, object, CKA_VALUE), {}};
    const CertificatePtr cert = ParsedCertificate(c.der);
    if (!cert) continue;
    c.modulus = CertificateModulus(cert.get());
    if (!c.modulus.empty()) certificates.push_back(std::move(c));
  }
  return certificates;
}

// A session closed when it goes, unless a Signer took it over.
class SessionGuard {
 public:
  SessionGuard(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE handle) : f_(functions), handle_(handle) {}
  ~SessionGuard() {
    if (owned_) f_->C_CloseSession(handle_);
  }
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;
  CK_SESSION_HANDLE get() const { return handle_; }
  CK_SESSION_HANDLE Release() {
    owned_ = false;
    return handle_;
  }

 private:
  CK_FUNCTION_LIST* f_;
  CK_SESSION_HANDLE handle_;
  bool owned_ = true;
};

// The DER prefix of a SHA-256 DigestInfo, for tokens that sign only with CKM_RSA_PKCS.
constexpr unsigned char kSha256DigestInfo[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                               0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

struct TokenKey {
  CK_OBJECT_HANDLE key = 0;
  std::string certificateDer;
  bool alwaysAuthenticate = false;
  CK_MECHANISM_TYPE mechanism = CKM_SHA256_RSA_PKCS;
};

class Pkcs11Signer final : public Signer {
 public:
  Pkcs11Signer(std::shared_ptr<Module> module, CK_SESSION_HANDLE session, TokenKey key, const Secret& pin)
      : module_(std::move(module)),
        session_(session),
        key_(std::move(key)),
        // Kept only for a key that asks for the PIN at every signature.
        pin_(key_.alwaysAuthenticate ? pin.View() : std::string_view()) {}
  ~Pkcs11Signer() override { module_->Functions()->C_CloseSession(session_); }

  const std::string& CertificateDer() const override { return key_.certificateDer; }

  std::string SignSha256(std::string_view data) override {
    std::string input(data);
    if (key_.mechanism == CKM_RSA_PKCS)
      input = std::string(reinterpret_cast<const char*>(kSha256DigestInfo), sizeof kSha256DigestInfo) +
              filing_detail::Sha256(data);
    std::lock_guard lock(mutex_);
    CK_FUNCTION_LIST* functions = module_->Functions();
    CK_MECHANISM mechanism{key_.mechanism, nullptr, 0};
    Check(functions->C_SignInit(session_, &mechanism, key_.key), "rozpoczęcie podpisu");
    // A key of a qualified signature asks for its PIN before every signature.
    if (key_.alwaysAuthenticate) Check(Login(CKU_CONTEXT_SPECIFIC), "podanie PIN-u do podpisu");
    auto* in = reinterpret_cast<CK_BYTE*>(input.data());
    CK_ULONG length = 0;
    Check(functions->C_Sign(session_, in, input.size(), nullptr, &length), "podpis");
    std::string signature(length, '\0');
    Check(
        functions->C_Sign(session_, in, input.size(), reinterpret_cast<CK_BYTE*>(signature.data()), &length),
        "podpis");
    signature.resize(length);
    return signature;
  }

  CK_RV Login(CK_USER_TYPE user) {
    auto* pin = reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin_.View().data()));
    return module_->Functions()->C_Login(session_, user, pin_.Empty() ? nullptr : pin, pin_.View().size());
  }

 private:
  std::shared_ptr<Module> module_;
  CK_SESSION_HANDLE session_;
  TokenKey key_;
  Secret pin_;
  std::mutex mutex_;
};

std::vector<CK_SLOT_ID> SlotsWithToken(CK_FUNCTION_LIST* functions) {
  std::vector<CK_SLOT_ID> slots;
  CK_ULONG count = 0;
  CK_RV rv;
  do {
    Check(functions->C_GetSlotList(CK_TRUE, nullptr, &count), "lista gniazd");
    slots.resize(count);
    rv = functions->C_GetSlotList(CK_TRUE, slots.data(), &count);
  } while (rv == CKR_BUFFER_TOO_SMALL);
  Check(rv, "lista gniazd");
  slots.resize(count);
  return slots;
}

void LogIn(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session, const Secret& pin) {
  auto* bytes = reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin.View().data()));
  // An empty PIN on a reader with its own keypad: the reader asks for it.
  const CK_RV rv = functions->C_Login(session, CKU_USER, pin.Empty() ? nullptr : bytes, pin.View().size());
  if (rv != CKR_USER_ALREADY_LOGGED_IN) Check(rv, "logowanie");
}

// The private RSA keys of the token paired with their certificates by CKA_ID (and by
// the modulus where the key shows it); the first whose certificate is valid now.
std::optional<TokenKey> PairedKey(CK_FUNCTION_LIST* functions, CK_SESSION_HANDLE session,
                                  const std::vector<Certificate>& certificates) {
  CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
  CK_KEY_TYPE rsa = CKK_RSA;
  std::vector<TokenKey> pairs;
  for (const CK_OBJECT_HANDLE key : FindObjects(
           functions, session, {{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_KEY_TYPE, &rsa, sizeof rsa}})) {
    const std::string id = Attribute(functions, session, key, CKA_ID);
    const std::string modulus = WithoutLeadingZeros(Attribute(functions, session, key, CKA_MODULUS));
    for (const Certificate& c : certificates) {
      if (c.id != id || (!modulus.empty() && modulus != c.modulus)) continue;
      const std::string always = Attribute(functions, session, key, CKA_ALWAYS_AUTHENTICATE);
      pairs.push_back({key, c.der, always.size() == 1 && always[0] != 0, CKM_SHA256_RSA_PKCS});
    }
  }
  if (pairs.empty()) return std::nullopt;
  const auto validNow = [](const TokenKey& pair) {
    try {
      filing_detail::CheckValidNow(ParsedCertificate(pair.certificateDer).get());
      return true;
    } catch (const SigningError&) {
      return false;
    }
  };
  for (const TokenKey& pair : pairs)
    if (validNow(pair)) return pair;
  // None is valid now: the first one's validity is the reason given.
  filing_detail::CheckValidNow(ParsedCertificate(pairs.front().certificateDer).get());
  return std::nullopt;
}

CK_MECHANISM_TYPE SigningMechanism(CK_FUNCTION_LIST* functions, CK_SLOT_ID slot) {
  CK_MECHANISM_INFO info{};
  if (functions->C_GetMechanismInfo(slot, CKM_SHA256_RSA_PKCS, &info) == CKR_OK &&
      (info.flags & CKF_SIGN) != 0)
    return CKM_SHA256_RSA_PKCS;
  return CKM_RSA_PKCS;
}

// The Signer of the token in slot, or nullptr when the token holds no certificate with
// its private key (with wantedDer: not that certificate).
std::unique_ptr<Signer> OpenSlot(const std::shared_ptr<Module>& module, CK_SLOT_ID slot, const Secret& pin,
                                 const std::string* wantedDer = nullptr) {
  CK_FUNCTION_LIST* functions = module->Functions();
  CK_SESSION_HANDLE handle = 0;
  Check(functions->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &handle), "otwarcie sesji");
  SessionGuard session(functions, handle);
  // Certificates are public objects: a token without one is passed by without its PIN
  // being tried (every wrong try counts towards locking it).
  std::vector<Certificate> certificates = Certificates(functions, session.get());
  if (wantedDer != nullptr)
    std::erase_if(certificates,
                  [wantedDer](const Certificate& certificate) { return certificate.der != *wantedDer; });
  if (certificates.empty()) return nullptr;
  CK_TOKEN_INFO info{};
  Check(functions->C_GetTokenInfo(slot, &info), "opis tokenu");
  if ((info.flags & CKF_USER_PIN_LOCKED) != 0) Fail(CKR_PIN_LOCKED, "logowanie");
  if ((info.flags & CKF_LOGIN_REQUIRED) != 0) LogIn(functions, session.get(), pin);
  std::optional<TokenKey> key = PairedKey(functions, session.get(), certificates);
  if (!key) return nullptr;
  key->mechanism = SigningMechanism(functions, slot);
  return std::make_unique<Pkcs11Signer>(module, session.Release(), std::move(*key), pin);
}

// What a token shows before anyone logs in: its certificates, and the key objects it
// lets be seen (public keys, and private keys some tokens show) with their CKA_ID.
struct TokenView {
  CK_SLOT_ID slot = 0;
  std::string label;      // the token's label, blanks at its end cut
  std::string subject;    // the subject of the certificate that would sign (code page 1250)
  bool keyShown = false;  // a key object with a certificate's CKA_ID is visible
  bool valid = false;     // that certificate (or, without a shown key, any) is valid now
  std::optional<SigningError> expired;
};

std::optional<TokenView> ViewToken(CK_FUNCTION_LIST* functions, CK_SLOT_ID slot) {
  // A token not initialised, or one the module cannot open, holds no key to sign with.
  CK_TOKEN_INFO info{};
  if (functions->C_GetTokenInfo(slot, &info) != CKR_OK || (info.flags & CKF_TOKEN_INITIALIZED) == 0)
    return std::nullopt;
  CK_SESSION_HANDLE handle = 0;
  if (functions->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &handle) != CKR_OK)
    return std::nullopt;
  SessionGuard session(functions, handle);
  const std::vector<Certificate> certificates = Certificates(functions, session.get());
  if (certificates.empty()) return std::nullopt;
  TokenView view;
  view.slot = slot;
  view.label.assign(reinterpret_cast<const char*>(info.label), sizeof info.label);
  view.label.erase(view.label.find_last_not_of(' ') + 1);
  std::vector<std::string> keyIds;
  for (CK_OBJECT_CLASS keyClass : {CKO_PUBLIC_KEY, CKO_PRIVATE_KEY})
    for (const CK_OBJECT_HANDLE key :
         FindObjects(functions, session.get(), {{CKA_CLASS, &keyClass, sizeof keyClass}}))
      keyIds.push_back(Attribute(functions, session.get(), key, CKA_ID));
  std::vector<const Certificate*> signing;
  for (const Certificate& c : certificates)
    if (std::find(keyIds.begin(), keyIds.end(), c.id) != keyIds.end()) signing.push_back(&c);
  view.keyShown = !signing.empty();
  if (signing.empty())
    for (const Certificate& c : certificates) signing.push_back(&c);
  for (const Certificate* c : signing) {
    const CertificatePtr cert = ParsedCertificate(c->der);
    try {
      filing_detail::CheckValidNow(cert.get());
    } catch (const SigningError& e) {
      if (!view.expired) view.expired = e;
      continue;
    }
    view.valid = true;
    view.subject = filing_detail::SubjectName(cert.get());
    break;
  }
  return view;
}

// The tokens a PIN may be offered to without a slot given: those that show a key with its
// valid certificate before the login; only when none shows its keys, those with a valid
// certificate (a token whose private key is seen only after the login).
std::vector<TokenView> Candidates(CK_FUNCTION_LIST* functions, const std::vector<CK_SLOT_ID>& slots,
                                  std::optional<SigningError>& expired) {
  std::vector<TokenView> shown, others;
  for (const CK_SLOT_ID s : slots) {
    std::optional<TokenView> view = ViewToken(functions, s);
    if (!view) continue;
    if (!view->valid) {
      if (!expired) expired = view->expired;
      continue;
    }
    (view->keyShown ? shown : others).push_back(std::move(*view));
  }
  return shown.empty() ? others : shown;
}

// The label of a token, blanks at its end cut.
std::string TokenLabel(const CK_TOKEN_INFO& info) {
  std::string label(reinterpret_cast<const char*>(info.label), sizeof info.label);
  label.erase(label.find_last_not_of(' ') + 1);
  return label;
}

}  // namespace

std::vector<TokenCertificate> ListTokenCertificates(const std::filesystem::path& modulePath) {
  const std::shared_ptr<Module> module = Module::Get(modulePath);
  CK_FUNCTION_LIST* functions = module->Functions();
  std::vector<TokenCertificate> listed, hidden;
  bool anyKeyShown = false;
  for (const CK_SLOT_ID slot : SlotsWithToken(functions)) {
    CK_TOKEN_INFO info{};
    if (functions->C_GetTokenInfo(slot, &info) != CKR_OK || (info.flags & CKF_TOKEN_INITIALIZED) == 0)
      continue;
    CK_SESSION_HANDLE handle = 0;
    if (functions->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &handle) != CKR_OK) continue;
    SessionGuard session(functions, handle);
    const std::vector<Certificate> certificates = Certificates(functions, session.get());
    if (certificates.empty()) continue;
    std::vector<std::string> keyIds;
    for (CK_OBJECT_CLASS keyClass : {CKO_PUBLIC_KEY, CKO_PRIVATE_KEY})
      for (const CK_OBJECT_HANDLE key :
           FindObjects(functions, session.get(), {{CKA_CLASS, &keyClass, sizeof keyClass}}))
        keyIds.push_back(Attribute(functions, session.get(), key, CKA_ID));
    anyKeyShown = anyKeyShown || !keyIds.empty();
    // A token that shows no key before the login may have them behind it: each of its
    // certificates may have one. A token without a login (a store of trusted roots) has none.
    if (keyIds.empty() && (info.flags & CKF_LOGIN_REQUIRED) != 0) {
      for (const Certificate& c : certificates) hidden.push_back({slot, TokenLabel(info), c.id, c.der});
      continue;
    }
    for (const Certificate& c : certificates)
      if (std::find(keyIds.begin(), keyIds.end(), c.id) != keyIds.end())
        listed.push_back({slot, TokenLabel(info), c.id, c.der});
  }
  // As for OpenPkcs11 without a slot: once a token of the module shows its keys before the
  // login, the module's tokens do, and one that shows none has none.
  if (!anyKeyShown) return hidden;
  return listed;
}

std::unique_ptr<Signer> OpenCertificate(const SigningCertificate& wanted, const Secret& pin) {
  const std::shared_ptr<Module> module = Module::Get(wanted.module);
  std::vector<CK_SLOT_ID> slots = SlotsWithToken(module->Functions());
  // The slot it was listed in first: a token moved to another reader is found all the same.
  std::stable_partition(slots.begin(), slots.end(),
                        [&wanted](CK_SLOT_ID listed) { return listed == wanted.slot; });
  for (const CK_SLOT_ID slot : slots) {
    // The PIN goes only to a token that shows the certificate before the login.
    CK_SESSION_HANDLE handle = 0;
    if (module->Functions()->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &handle) != CKR_OK)
      continue;
    bool holds = false;
    {
      SessionGuard session(module->Functions(), handle);
      for (const Certificate& c : Certificates(module->Functions(), session.get()))
        holds = holds || c.der == wanted.der;
    }
    if (!holds) continue;
    const CertificatePtr cert = ParsedCertificate(wanted.der);
    filing_detail::CheckValidNow(cert.get());
    if (std::unique_ptr<Signer> signer = OpenSlot(module, slot, pin, &wanted.der)) return signer;
    throw SigningError(Kind::kNotFound, Cp("Token \"") + Utf8ToCp1250Lossy(wanted.tokenLabel) +
                                            Cp("\" nie ma klucza prywatnego certyfikatu ") +
                                            wanted.info.thumbprint);
  }
  throw SigningError(Kind::kNotFound, Cp("Certyfikatu ") + wanted.info.thumbprint +
                                          Cp(" nie ma już na żadnym tokenie modułu ") +
                                          ModuleLabel(wanted.module) + Cp(" (czy karta jest w czytniku?)"));
}

std::vector<TokenChoice> ListTokens(const std::filesystem::path& modulePath) {
  const std::shared_ptr<Module> module = Module::Get(modulePath);
  std::optional<SigningError> expired;
  std::vector<TokenChoice> choices;
  for (const TokenView& view : Candidates(module->Functions(), SlotsWithToken(module->Functions()), expired))
    choices.push_back({view.slot, view.label, view.subject});
  return choices;
}

std::unique_ptr<Signer> OpenPkcs11(const std::filesystem::path& modulePath, std::optional<unsigned long> slot,
                                   const Secret& pin) {
  const std::shared_ptr<Module> module = Module::Get(modulePath);
  const std::vector<CK_SLOT_ID> slots = SlotsWithToken(module->Functions());
  if (slot) {
    bool present = false;
    for (const CK_SLOT_ID s : slots) present = present || s == *slot;
    if (!present)
      throw SigningError(Kind::kNotFound, Cp("W gnieździe ") + std::to_string(*slot) + Cp(" nie ma tokenu"));
    if (std::unique_ptr<Signer> signer = OpenSlot(module, *slot, pin)) return signer;
    throw SigningError(Kind::kNotFound, Cp("Token w gnieździe ") + std::to_string(*slot) +
                                            Cp(" nie ma klucza prywatnego z jego certyfikatem"));
  }
  // A token whose certificates are all out of their validity is passed by; when no other
  // has a key, its reason is the one given. The PIN goes to one token only: with several
  // candidates the user chooses the slot.
  std::optional<SigningError> expired;
  const std::vector<TokenView> candidates = Candidates(module->Functions(), slots, expired);
  if (candidates.size() > 1) {
    std::string list;
    for (const TokenView& c : candidates)
      list += Cp("\n  gniazdo ") + std::to_string(c.slot) + Cp(": token \"") + Utf8ToCp1250Lossy(c.label) +
              Cp("\", certyfikat ") + c.subject;
    throw SigningError(Kind::kSeveralTokens,
                       Cp("Klucz z certyfikatem jest na kilku tokenach; wybierz gniazdo (--slot N):") + list);
  }
  for (const TokenView& c : candidates) {
    try {
      if (std::unique_ptr<Signer> signer = OpenSlot(module, c.slot, pin)) return signer;
    } catch (const SigningError& error) {
      if (error.kind != Kind::kExpired) throw;
      if (!expired) expired = error;
    }
  }
  if (expired) throw *expired;
  throw SigningError(Kind::kNotFound, Cp("Żaden token modułu ") + ModuleLabel(modulePath) +
                                          Cp(" nie ma klucza prywatnego z jego certyfikatem") +
                                          (slots.empty() ? Cp(" (nie ma żadnego tokenu)") : std::string()));
}

}  // namespace vat7
