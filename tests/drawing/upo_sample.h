#pragma once
// A receipt's page for the drawing tests: long values (the schema's name, the digest) that
// must wrap, Polish letters in the names; the taxpayer's name as the test needs it (UTF-8).

#include <string_view>

#include "common/cp1250.h"
#include "drawing/upo_page.h"

namespace vat7::test {

inline UpoPageText SampleUpoPage(std::string_view taxpayerNameUtf8) {
  UpoPageText t;
  t.receiver = Cp("Ministerstwo Finansów");
  t.refId = "1f2e3d4c5b6a79880123456789abcdef";
  t.received = "2017-01-14 10:21:07 (+01:00)";
  t.taxOffice = "1435";
  t.formCode = "VAT-7";
  t.structure = "http://crd.gov.pl/wzor/2016/08/05/3412/schemat.xsd dla VAT-7 wariant 17 schemat 1-0E";
  t.taxpayerId = "5260001246";
  t.taxpayerName = Cp(taxpayerNameUtf8);
  t.period = "12.2016";
  t.correction = Cp("00 (złożenie deklaracji)");
  t.digest = "3q2+7wAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA= [E84A8167250133E1B262D9EAC1FC8101]";
  t.accepted = Cp("tak - dokument przyjęty");
  t.signer = Cp("Józef Kowalski-Żółć (podpis UPO sprawdzony)");
  t.source = "VAT-7(17)-2016-12-00-UPO.XML";
  return t;
}

}  // namespace vat7::test
