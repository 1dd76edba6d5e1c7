// A PKCS#11 module for the tests: SoftHSM2 as it is, except that it offers no
// CKM_SHA256_RSA_PKCS, only the raw CKM_RSA_PKCS that many smart cards have, and that it
// answers the PIN "000000" as a card whose PIN is locked does (SoftHSM2 never locks one).

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <string_view>

namespace {

CK_FUNCTION_LIST* real = nullptr;
CK_FUNCTION_LIST shim;

CK_RV GetMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info) {
  if (type == CKM_SHA256_RSA_PKCS) return CKR_MECHANISM_INVALID;
  return real->C_GetMechanismInfo(slot, type, info);
}

CK_RV SignInit(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
  if (mechanism == nullptr || mechanism->mechanism != CKM_RSA_PKCS) return CKR_MECHANISM_INVALID;
  return real->C_SignInit(session, mechanism, key);
}

CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR* pin, CK_ULONG length) {
  if (pin != nullptr && std::string_view(reinterpret_cast<const char*>(pin), length) == "000000")
    return CKR_PIN_LOCKED;
  return real->C_Login(session, user, pin, length);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
  if (real == nullptr) {
    void* library = dlopen(VAT7_SOFTHSM2_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return CKR_GENERAL_ERROR;
    auto get = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
    if (get == nullptr || get(&real) != CKR_OK) return CKR_GENERAL_ERROR;
    shim = *real;
    shim.C_GetMechanismInfo = GetMechanismInfo;
    shim.C_SignInit = SignInit;
    shim.C_Login = Login;
  }
  *list = &shim;
  return CKR_OK;
}
