#pragma once
// The gateway's SOAP 1.1 messages (the WSDL's GateServiceSOAP11Binding, namespace
// https://bramka.e-deklaracje.mf.gov.pl/xsd): the requests and the reading of answers.

#include <string>
#include <string_view>

#include "filing/secret.h"

namespace vat7 {

enum class Operation { kSendDocument, kSendUnsignDocument, kRequestUpo };

// The SOAPAction of the operation: "urn:sendDocument", "urn:sendUnsignDocument",
// "urn:requestUPO".
std::string_view SoapAction(Operation operation);

// The envelope that sends documentBytes (base64 in the document element); for
// sendUnsignDocument also the language "pl". For kRequestUpo use UpoRequest.
std::string SendRequest(Operation operation, std::string_view documentBytes);
// The same envelope built in one buffer of its exact size and held as a Secret (wiped
// when it goes): for a document that carries the income amount.
Secret SendEnvelope(Operation operation, std::string_view documentBytes);

// The requestUPO envelope for refId with the language "pl".
std::string UpoRequest(std::string_view refId);

// What the gateway answered, UTF-8 texts; refId empty when the answer had none, upo
// empty unless the receipt came.
struct GatewayAnswer {
  std::string refId;
  int status = 0;
  std::string statusText;
  std::string upo;
};

// Reads any of the three answers. Throws FilingError on a SOAP Fault (its faultstring in
// the message) and on an answer that is no such message.
GatewayAnswer ParseAnswer(std::string_view soapResponse);

}  // namespace vat7
