#!/usr/bin/python3
"""The gateway stand-in checked on its own, before any program relies on it.

Started once (with its token) for the whole class; every case talks to it over HTTPS with
Python's own client and checks its answers, its receipts and its request log. Signed
documents are signed here with the xmlsec1 command from a template and the stand-in's
test PKI.
"""

import base64
import copy
import hashlib
import http.client
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

from lxml import etree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import standin  # noqa: E402  (the module under test: its constants and schemas)

SOURCE = standin.SOURCE_DIR
EXAMPLES = os.path.join(HERE, "examples")
NATURAL17 = os.path.join(SOURCE, "tests", "export", "expected", "natural17.XML")
LEGAL16 = os.path.join(SOURCE, "tests", "export", "expected", "legal16.XML")
DS, XADES, PODP, GATE, SOAP = standin.DS_NS, standin.XADES_NS, standin.PODP_NS, standin.GATE_NS, standin.SOAP_NS
AMOUNT = "98765.43"

ENVELOPE = ('<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope xmlns:soapenv="%s" xmlns:xsd="%s">'
            '<soapenv:Header/><soapenv:Body>%%s</soapenv:Body></soapenv:Envelope>' % (SOAP, GATE))

SIGNATURE_TEMPLATE = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<ds:Signature xmlns:ds="{ds}" Id="Signature-1"><ds:SignedInfo>'
    '<ds:CanonicalizationMethod Algorithm="{c14n}"/><ds:SignatureMethod Algorithm="{rsa}"/>'
    '<ds:Reference Id="Reference-1" URI="#Dokument"><ds:Transforms><ds:Transform Algorithm="{c14n}"/>'
    '</ds:Transforms><ds:DigestMethod Algorithm="{sha}"/><ds:DigestValue/></ds:Reference>'
    '<ds:Reference Type="http://uri.etsi.org/01903#SignedProperties" URI="#SignedProperties-1">'
    '<ds:Transforms><ds:Transform Algorithm="{c14n}"/></ds:Transforms>'
    '<ds:DigestMethod Algorithm="{sha}"/><ds:DigestValue/></ds:Reference></ds:SignedInfo>'
    '<ds:SignatureValue/><ds:KeyInfo><ds:X509Data><ds:X509Certificate/></ds:X509Data></ds:KeyInfo>'
    '<ds:Object Id="Dokument">{declaration}</ds:Object>'
    '<ds:Object><xades:QualifyingProperties xmlns:xades="{xades}" Target="#Signature-1">'
    '<xades:SignedProperties Id="SignedProperties-1"><xades:SignedSignatureProperties>'
    '<xades:SigningTime>2026-01-05T10:00:00Z</xades:SigningTime><xades:SigningCertificate><xades:Cert>'
    '<xades:CertDigest><ds:DigestMethod Algorithm="{sha}"/><ds:DigestValue>{certdigest}</ds:DigestValue>'
    '</xades:CertDigest></xades:Cert></xades:SigningCertificate></xades:SignedSignatureProperties>'
    '</xades:SignedProperties></xades:QualifyingProperties></ds:Object></ds:Signature>')


def read(path):
    with open(path, "rb") as f:
        return f.read()


def shape(el):
    """Tag names of an element and its descendants, in document order."""
    return [e.tag for e in el.iter() if isinstance(e.tag, str)]


def without_declaration(data):
    return re.sub(rb"^<\?xml[^>]*\?>\s*", b"", data)


class Standin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.mkdtemp(prefix="vat7-standin-test-")
        started = time.monotonic()
        cls.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "standin.py"), "--state", cls.state,
                                     "--token", "--exit-with-parent"], stdout=subprocess.DEVNULL)
        ready = os.path.join(cls.state, "ready.json")
        while not os.path.exists(ready):
            if cls.proc.poll() is not None or time.monotonic() - started > 30:
                raise RuntimeError("the stand-in did not start")
            time.sleep(0.02)
        cls.startup = time.monotonic() - started
        with open(ready, encoding="utf-8") as f:
            cls.ready = json.load(f)
        cls.pki = os.path.dirname(cls.ready["ca"])
        cls.schemas = standin.Schemas()
        cls.work = tempfile.mkdtemp(prefix="vat7-standin-signing-")

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        cls.proc.wait()
        shutil.rmtree(cls.state, ignore_errors=True)
        shutil.rmtree(cls.work, ignore_errors=True)

    # --- the client side -------------------------------------------------------------

    def post(self, scenario, body, action, port=None, timeout=10):
        context = ssl.create_default_context(cafile=self.ready["ca"])
        conn = http.client.HTTPSConnection("127.0.0.1", port or self.ready["port"], context=context,
                                           timeout=timeout)
        try:
            conn.request("POST", "/%s/uslugi/dokumenty" % scenario, body=body,
                         headers={"Content-Type": "text/xml; charset=UTF-8", "SOAPAction": action})
            answer = conn.getresponse()
            return answer.status, answer.read()
        finally:
            conn.close()

    def call(self, scenario, operation, inner, action=None):
        status, data = self.post(scenario, (ENVELOPE % inner).encode(), action or "urn:" + operation)
        self.assertEqual(200, status, data[:300])
        env = etree.fromstring(data)
        answer = env.find("{%s}Body/{%s}%sResponse" % (SOAP, GATE, operation))
        self.assertIsNotNone(answer, data[:300])
        self.assertIsNone(self.schemas.errors(self.schemas.gate, standin.standalone(answer)))
        return {standin.local(c): c.text for c in answer}

    def send(self, scenario, document, operation="sendUnsignDocument"):
        inner = "<xsd:%s><xsd:document>%s</xsd:document></xsd:%s>" % (
            operation, base64.b64encode(document).decode(), operation)
        return self.call(scenario, operation, inner)

    def upo(self, scenario, ref_id):
        return self.call(scenario, "requestUPO", "<xsd:requestUPO><xsd:refId>%s</xsd:refId>"
                         "<xsd:language>pl</xsd:language></xsd:requestUPO>" % ref_id)

    def outcome(self, scenario, document, operation="sendUnsignDocument"):
        """Sends, then asks for the receipt until the status is not 3xx: (refId, statuses, last answer)."""
        sent = self.send(scenario, document, operation)
        self.assertEqual("301", sent["status"])
        statuses = []
        for _ in range(10):
            answer = self.upo(scenario, sent["refId"])
            statuses.append(int(answer["status"]))
            if not 300 <= statuses[-1] < 400:
                return sent["refId"], statuses, answer
        self.fail("still processing after 10 asks")

    def records(self):
        with open(self.ready["requests"], encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def record_of(self, ref_id, operation):
        found = [r for r in self.records() if r["refId"] == ref_id and r["operation"] == operation]
        self.assertTrue(found, ref_id)
        return found[-1]

    # --- documents ------------------------------------------------------------------

    def with_authorization(self, declaration, **changes):
        root = etree.fromstring(declaration)
        person = root.find("{*}Podmiot1/{*}OsobaFizyczna")
        values = {}
        for name in ("NIP", "PESEL", "ImiePierwsze", "Nazwisko", "DataUrodzenia"):
            found = person.find("{*}" + name) if person is not None else None
            if found is not None:
                values[name] = found.text
        values.setdefault("NIP", "1112223344") if "PESEL" not in values else None
        values["Kwota"] = AMOUNT
        values.update(changes)
        auth = etree.SubElement(root, "{%s}DaneAutoryzujace" % PODP, nsmap={"podp": PODP})
        for name in ("NIP", "PESEL", "ImiePierwsze", "Nazwisko", "DataUrodzenia", "Kwota"):
            if values.get(name) is not None:
                etree.SubElement(auth, "{%s}%s" % (PODP, name)).text = values[name]
        return etree.tostring(root, xml_declaration=True, encoding="UTF-8")

    def sign(self, declaration, key="signer.key", cert="signer.pem"):
        """An enveloping XAdES-BES signature as section 2.10 shows, made by xmlsec1."""
        cert_path = cert if os.path.isabs(cert) else os.path.join(self.pki, cert)
        key_path = key if os.path.isabs(key) else os.path.join(self.pki, key)
        der = ssl.PEM_cert_to_DER_cert(read(cert_path).decode())
        template = SIGNATURE_TEMPLATE.format(
            ds=DS, xades=XADES, c14n=standin.C14N, rsa=standin.RSA_SHA256, sha=standin.SHA256,
            certdigest=base64.b64encode(hashlib.sha256(der).digest()).decode(),
            declaration=without_declaration(declaration).decode("utf-8"))
        path = os.path.join(self.work, "template.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(template)
        return subprocess.run(["xmlsec1", "--sign", "--privkey-pem", "%s,%s" % (key_path, cert_path),
                               "--id-attr:Id", XADES + ":SignedProperties", path],
                              stdout=subprocess.PIPE, check=True).stdout

    @staticmethod
    def nip_of(declaration):
        return etree.fromstring(declaration).findtext("{*}Podmiot1/*/{*}NIP")

    def natural17(self):
        return read(NATURAL17)

    # --- the cases -------------------------------------------------------------------

    def test_starts_quickly_with_every_test_secret_in_ready_json(self):
        # (generous: the sanitizer builds' tests load every processor while it starts)
        self.assertLess(self.startup, 20.0)
        for key in ("port", "untrusted_port", "ca", "p12", "p12_password", "p12_expired", "softhsm2_conf",
                    "pkcs11_module", "pin", "token_label"):
            self.assertTrue(self.ready[key], key)
        self.assertNotEqual(self.ready["port"], self.ready["untrusted_port"])

    def test_examples_of_the_description_fit_the_schemas(self):
        for name in ("4.2.3-sendUnsignDocumentResponse.xml", "4.4.3-requestUPOResponse.xml",
                     "4.4.4-requestUPOResponse.xml", "4.4.3-requestUPO.xml", "4.4.4-requestUPO-en.xml"):
            body = etree.parse(os.path.join(EXAMPLES, name)).getroot().find("{%s}Body" % SOAP)
            self.assertIsNone(self.schemas.errors(self.schemas.gate, standin.standalone(body[0])), name)
        upo = etree.fromstring(self.example_upo().encode())
        receipt = upo.find("{%s}Object/Potwierdzenie" % DS)
        self.assertIsNone(self.schemas.errors(self.schemas.upo, standin.standalone(receipt)))

    def example_upo(self):
        answer = etree.parse(os.path.join(EXAMPLES, "4.4.3-requestUPOResponse.xml")).getroot()
        return answer.find(".//{%s}upo" % GATE).text

    def test_example_authorization_document_accepted_with_a_receipt_like_the_descriptions(self):
        document = base64.b64decode(read(os.path.join(EXAMPLES, "2.11.2-authorization.b64")) + b"==")
        request = read(os.path.join(EXAMPLES, "4.2.3-sendUnsignDocument.xml")).replace(
            b"@DOCUMENT@", base64.b64encode(document))
        status, data = self.post("ok", request, "urn:sendUnsignDocument")
        self.assertEqual(200, status)
        answer = etree.fromstring(data).find("{%s}Body/*" % SOAP)
        example = etree.parse(os.path.join(EXAMPLES, "4.2.3-sendUnsignDocumentResponse.xml")).getroot()
        self.assertEqual(shape(example.find("{%s}Body/*" % SOAP)), shape(answer))
        ref_id = answer.findtext("{%s}refId" % GATE)
        self.assertRegex(ref_id, r"^[0-9a-f]{32}$")
        statuses = []
        for _ in range(5):
            status, data = self.post("ok", read(os.path.join(EXAMPLES, "4.4.3-requestUPO.xml")).replace(
                b"3be2b2540e9b5d106833000a78e3404d", ref_id.encode()), "urn:requestUPO")
            answer = etree.fromstring(data).find("{%s}Body/*" % SOAP)
            statuses.append(int(answer.findtext("{%s}status" % GATE)))
            if statuses[-1] == 200:
                break
        self.assertEqual([301, 302, 200], statuses)
        self.assertEqual(standin.TEXTS[200], answer.findtext("{%s}statusOpis" % GATE))
        example = etree.parse(os.path.join(EXAMPLES, "4.4.3-requestUPOResponse.xml")).getroot()
        self.assertEqual(shape(example.find("{%s}Body/*" % SOAP)), shape(answer))
        upo = answer.findtext("{%s}upo" % GATE)
        receipt = self.check_receipt(upo, ref_id, document)
        self.assertEqual("80010111110", receipt.findtext("PESEL1"))
        self.assertEqual("1427", receipt.findtext("KodUrzedu"))
        self.assertEqual("PIT-37", receipt.findtext("KodFormularza"))
        self.assertEqual(shape(etree.fromstring(self.example_upo().encode()).find("{%s}Object/Potwierdzenie" % DS))[:7],
                         shape(receipt)[:7])
        record = self.record_of(ref_id, "sendUnsignDocument")
        self.assertEqual(("authorization", "unchecked", []), (record["kind"], record["form"], record["errors"]))

    def check_receipt(self, upo, ref_id, document):
        """The receipt: signed by the gateway (xmlsec1 verifies it with the test CA), its
        Potwierdzenie valid and naming the document."""
        path = os.path.join(self.work, "upo.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(upo)
        subprocess.run(["xmlsec1", "--verify", "--trusted-pem", self.ready["ca"], "--id-attr:Id",
                        XADES + ":SignedProperties", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        receipt = etree.fromstring(upo.encode()).find("{%s}Object/Potwierdzenie" % DS)
        self.assertIsNone(self.schemas.errors(self.schemas.upo, standin.standalone(receipt)))
        self.assertEqual(ref_id, receipt.findtext("NumerReferencyjny"))
        self.assertEqual(hashlib.md5(document).hexdigest().upper(), receipt.findtext("SkrotZlozonejStruktury"))
        self.assertEqual("true", receipt.findtext("Przyjeto"))
        self.assertRegex(receipt.findtext("DataWplyniecia"), r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")
        return receipt

    def test_variant_17_with_authorization_data_accepted(self):
        document = self.with_authorization(self.natural17(), Kwota="777.77")
        ref_id, statuses, answer = self.outcome("delay0", document)
        self.assertEqual([200], statuses)
        receipt = self.check_receipt(answer["upo"], ref_id, document)
        self.assertEqual(("1112223344", "1471", "VAT-7"),
                         (receipt.findtext("NIP1"), receipt.findtext("KodUrzedu"), receipt.findtext("KodFormularza")))
        self.assertIn("http://crd.gov.pl/wzor/2016/08/05/3412/schemat.xsd dla VAT-7 wariant 17",
                      receipt.findtext("NazwaStrukturyLogicznej"))
        record = self.record_of(ref_id, "sendUnsignDocument")
        self.assertEqual(("vat7_17", hashlib.sha256(document).hexdigest()), (record["form"], record["sha256"]))

    def test_faulty_authorization_documents_rejected_with_the_gateways_status(self):
        good = self.natural17()
        not_in_schema = good.replace(b"<Rok>2016</Rok>", b"<Rok>2099</Rok>")
        not_last = self.with_authorization(good).replace(b"<Pouczenia>1</Pouczenia>", b"").replace(
            b"</Deklaracja>", b"<Pouczenia>1</Pouczenia></Deklaracja>")
        cases = [
            ("form schema", self.with_authorization(not_in_schema), 401),
            ("surname", self.with_authorization(good, Nazwisko="Kowalski"), 412),
            ("first name", self.with_authorization(good, ImiePierwsze="Jozef"), 412),
            ("date of birth", self.with_authorization(good, DataUrodzenia="1970-03-10"), 412),
            ("NIP", self.with_authorization(good, NIP="1112223345"), 412),
            ("PESEL instead of NIP", self.with_authorization(good, NIP=None, PESEL="70030912345"), 412),
            ("amount with a comma", self.with_authorization(good, Kwota="12,50"), 401),
            ("not a natural person", self.with_authorization(read(LEGAL16), NIP=self.nip_of(read(LEGAL16)),
                                                             ImiePierwsze="Jan", Nazwisko="Nowak",
                                                             DataUrodzenia="1970-01-01"), 422),
            ("authorization data not last", not_last, 409),
            ("no authorization data", good, 409),
            ("not XML", b"<Deklaracja>", 408),
            ("signed, sent unsigned", self.sign(good), 409),
        ]
        for name, document, status in cases:
            with self.subTest(name):
                ref_id, statuses, answer = self.outcome("delay0", document)
                self.assertEqual([status], statuses)
                self.assertTrue(answer["statusOpis"].startswith(standin.TEXTS[status]), answer["statusOpis"])
                self.assertNotIn("upo", answer)
                self.assertTrue(self.record_of(ref_id, "sendUnsignDocument")["errors"])
        _, _, answer = self.outcome("delay0", self.with_authorization(not_in_schema))
        self.assertRegex(answer["statusOpis"], r"\[.*Rok.*\]")

    def test_signed_documents_verified_with_xmlsec1(self):
        good = self.natural17()
        signed = self.sign(good)
        tampered = signed.replace(b"<P_19>10000</P_19>", b"<P_19>10001</P_19>")
        self.assertNotEqual(signed, tampered)
        stranger = self.stranger_key()
        cases = [
            ("signed", signed, 200),
            ("tampered", tampered, 403),
            ("expired certificate", self.sign(good, cert="signer-expired.pem"), 404),
            ("certificate of another CA", self.sign(good, key=stranger[0], cert=stranger[1]), 407),
            ("form schema", self.sign(good.replace(b"<Rok>2016</Rok>", b"<Rok>2099</Rok>")), 401),
            ("not signed", self.with_authorization(good, Kwota="666.66"), 403),
            ("example of section 2.10", read(os.path.join(EXAMPLES, "2.10-signed.xml")), 403),
        ]
        for name, document, status in cases:
            with self.subTest(name):
                ref_id, statuses, answer = self.outcome("delay0", document, "sendDocument")
                self.assertEqual([status], statuses)
                record = self.record_of(ref_id, "sendDocument")
                self.assertEqual("signed", record["kind"])
                self.assertEqual(status != 200, bool(record["errors"]), record["errors"])
                if status == 200:
                    receipt = self.check_receipt(answer["upo"], ref_id, document)
                    digest = etree.fromstring(document).findtext("{%s}SignedInfo/{%s}Reference/{%s}DigestValue"
                                                                 % (DS, DS, DS))
                    self.assertTrue(receipt.findtext("SkrotDokumentu").startswith(digest.strip() + " ["))

    def stranger_key(self):
        key = os.path.join(self.work, "stranger.key")
        cert = os.path.join(self.work, "stranger.pem")
        if not os.path.exists(cert):
            subprocess.run(["openssl", "req", "-new", "-x509", "-newkey", "rsa:2048", "-noenc", "-keyout", key,
                            "-subj", "/C=PL/CN=Stranger", "-days", "2", "-out", cert],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return key, cert

    def test_enveloped_signature_accepted(self):
        decl = etree.fromstring(self.natural17())
        der = ssl.PEM_cert_to_DER_cert(read(os.path.join(self.pki, "signer.pem")).decode())
        tmpl = etree.fromstring(SIGNATURE_TEMPLATE.format(
            ds=DS, xades=XADES, c14n=standin.C14N, rsa=standin.RSA_SHA256, sha=standin.SHA256,
            certdigest=base64.b64encode(hashlib.sha256(der).digest()).decode(), declaration="").encode())
        ref = tmpl.find("{%s}SignedInfo/{%s}Reference" % (DS, DS))
        ref.set("URI", "")
        transform = ref.find("{%s}Transforms/{%s}Transform" % (DS, DS))
        transform.addprevious(etree.Element("{%s}Transform" % DS, Algorithm=standin.ENVELOPED))
        tmpl.remove(tmpl.find("{%s}Object[@Id='Dokument']" % DS))
        decl.append(tmpl)
        path = os.path.join(self.work, "enveloped.xml")
        etree.ElementTree(decl).write(path, xml_declaration=True, encoding="UTF-8")
        keys = "%s,%s" % (os.path.join(self.pki, "signer.key"), os.path.join(self.pki, "signer.pem"))
        signed = subprocess.run(["xmlsec1", "--sign", "--privkey-pem", keys, "--id-attr:Id",
                                 XADES + ":SignedProperties", path], stdout=subprocess.PIPE, check=True).stdout
        ref_id, statuses, answer = self.outcome("delay0", signed, "sendDocument")
        self.assertEqual([200], statuses, answer["statusOpis"])
        self.assertEqual("vat7_17", self.record_of(ref_id, "sendDocument")["form"])

    def test_envelope_checked_against_the_gateways_schema(self):
        document = base64.b64encode(self.with_authorization(self.natural17(), Kwota="888.88")).decode()
        good = "<xsd:sendUnsignDocument><xsd:document>%s</xsd:document></xsd:sendUnsignDocument>" % document
        answer = self.call("ok", "sendUnsignDocument", good, action="urn:sendDocument")
        self.assertEqual(("100", standin.TEXTS[100], None), (answer["status"], answer["statusOpis"],
                                                              answer.get("refId")))
        for inner in ("<xsd:sendUnsignDocument><xsd:document>not base64!</xsd:document></xsd:sendUnsignDocument>",
                      "<xsd:sendUnsignDocument><xsd:language>pl</xsd:language></xsd:sendUnsignDocument>",
                      "<xsd:sendUnsignDocument><xsd:document>%s</xsd:document><xsd:language>fr</xsd:language>"
                      "</xsd:sendUnsignDocument>" % document):
            with self.subTest(inner[:60]):
                answer = self.call("ok", "sendUnsignDocument", inner)
                self.assertEqual(("100", None), (answer["status"], answer.get("refId")))
        status, data = self.post("ok", b"<not-soap/>", "urn:sendDocument")
        self.assertEqual(500, status)
        self.assertIn(b"Fault", data)
        status, _ = self.post("nosuch", (ENVELOPE % good).encode(), "urn:sendUnsignDocument")
        self.assertEqual(404, status)
        status, data = self.post("ok", read(os.path.join(EXAMPLES, "4.4.4-requestUPO-en.xml")), "urn:requestUPO")
        answer = etree.fromstring(data).find("{%s}Body/*" % SOAP)
        self.assertEqual("300", answer.findtext("{%s}status" % GATE))

    def test_duplicate_gets_a_reference_of_its_own_and_the_originals_receipt(self):
        document = self.with_authorization(self.natural17(), Kwota="111.11")
        first, _, original = self.outcome("delay0", document)
        again, statuses, answer = self.outcome("delay0", document)
        self.assertNotEqual(first, again)
        self.assertEqual([200], statuses)
        self.assertEqual(standin.DUPLICATE_TEXT, answer["statusOpis"])
        self.assertEqual(original["upo"], answer["upo"])
        self.assertEqual(first, self.record_of(again, "sendUnsignDocument")["duplicateOf"])

    def test_cut_closes_the_first_send_unanswered_then_the_resend_is_a_duplicate(self):
        document = self.with_authorization(self.natural17(), Kwota="222.22")
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError, ssl.SSLError)):
            self.send("cut", document)
        hidden = [r for r in self.records() if r["scenario"] == "cut" and not r["answered"]][-1]
        self.assertEqual(hashlib.sha256(document).hexdigest(), hidden["sha256"])
        ref_id, statuses, answer = self.outcome("cut", document)
        self.assertNotEqual(hidden["refId"], ref_id)
        self.assertEqual([301, 302, 200], statuses)
        self.assertEqual(standin.DUPLICATE_TEXT, answer["statusOpis"])
        receipt = self.check_receipt(answer["upo"], hidden["refId"], document)
        self.assertEqual(hidden["refId"], receipt.findtext("NumerReferencyjny"))

    def test_cutupo_cuts_the_first_ask_only(self):
        sent = self.send("cutupo", self.with_authorization(self.natural17(), Kwota="333.33"))
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError, ssl.SSLError)):
            self.upo("cutupo", sent["refId"])
        self.assertEqual("301", self.upo("cutupo", sent["refId"])["status"])

    def test_resend101_asks_once_for_the_document_again(self):
        document = self.with_authorization(self.natural17(), Kwota="444.44")
        first = self.send("resend101", document)
        self.assertEqual(("101", standin.TEXTS[101], None), (first["status"], first["statusOpis"],
                                                              first.get("refId")))
        ref_id, statuses, answer = self.outcome("resend101", document)
        self.assertEqual(([301, 302, 200], standin.TEXTS[200]), (statuses, answer["statusOpis"]))

    def test_forced_rejections_come_at_requestUPO_after_the_processing_answers(self):
        for status in (401, 403, 412, 414, 422):
            with self.subTest(status):
                document = self.with_authorization(self.natural17(), Kwota="%d.00" % status)
                _, statuses, answer = self.outcome("s%d" % status, document)
                self.assertEqual([301, 302, status], statuses)
                self.assertEqual(standin.TEXTS[status], answer["statusOpis"])
                self.assertNotIn("upo", answer)

    def test_mixed_chooses_the_outcome_by_the_last_digit_of_the_nip(self):
        def with_nip(nip):
            root = etree.fromstring(self.natural17())
            root.find("{*}Podmiot1/*/{*}NIP").text = nip
            return self.with_authorization(etree.tostring(root, xml_declaration=True, encoding="UTF-8"))

        for digit, rule in (("1", "s412"), ("3", "cut"), ("4", "resend101"), ("8", "ok")):
            with self.subTest(digit):
                document = with_nip("526025099" + digit)
                if rule == "cut":
                    with self.assertRaises((http.client.RemoteDisconnected, ConnectionError, ssl.SSLError)):
                        self.send("mixed", document)
                if rule == "resend101":
                    self.assertEqual("101", self.send("mixed", document)["status"])
                ref_id, statuses, answer = self.outcome("mixed", document)
                self.assertEqual([301, 302, 412 if rule == "s412" else 200], statuses)
                self.assertEqual(rule == "cut", answer["statusOpis"] == standin.DUPLICATE_TEXT)
                sends = [r for r in self.records() if r["scenario"] == "mixed" and r["sha256"] ==
                         hashlib.sha256(document).hexdigest()]
                self.assertEqual({rule}, {r["mixed"] for r in sends})
        endless = self.send("mixed", with_nip("5260250992"))
        asked = [int(self.upo("mixed", endless["refId"])["status"]) for _ in range(5)]
        self.assertEqual([302, 303, 302, 303, 302], asked)

    def test_hostile_answers_register_the_first_send_then_answer_as_ok(self):
        for kind, amount in (("empty200", "555.01"), ("html", "555.02"), ("fault", "555.03"),
                             ("norefid", "555.04")):
            with self.subTest(kind):
                document = self.with_authorization(self.natural17(), Kwota=amount)
                inner = "<xsd:sendUnsignDocument><xsd:document>%s</xsd:document></xsd:sendUnsignDocument>" % (
                    base64.b64encode(document).decode())
                status, data = self.post(kind, (ENVELOPE % inner).encode(), "urn:sendUnsignDocument")
                hidden = [r for r in self.records() if r["scenario"] == kind][-1]
                self.assertEqual(kind, hidden["hostile"])
                self.assertEqual(hashlib.sha256(document).hexdigest(), hidden["sha256"])
                self.assertTrue(hidden["refId"])
                if kind == "empty200":
                    self.assertEqual((200, b""), (status, data))
                elif kind == "html":
                    self.assertEqual(200, status)
                    self.assertTrue(data.startswith(b"<!DOCTYPE html>"))
                elif kind == "fault":
                    self.assertEqual(500, status)
                    self.assertIn(b"Fault", data)
                else:
                    self.assertEqual(200, status)
                    self.assertNotIn(b"refId", data)
                ref_id, statuses, answer = self.outcome(kind, document)
                self.assertNotEqual(hidden["refId"], ref_id)
                self.assertEqual(standin.DUPLICATE_TEXT, answer["statusOpis"])

    def raw_send(self, scenario, document):
        """A send over a bare TLS socket, so that the answer's bytes are seen as they come:
        (socket, the status line and headers)."""
        inner = "<xsd:sendUnsignDocument><xsd:document>%s</xsd:document></xsd:sendUnsignDocument>" % (
            base64.b64encode(document).decode())
        body = (ENVELOPE % inner).encode()
        context = ssl.create_default_context(cafile=self.ready["ca"])
        sock = context.wrap_socket(socket.create_connection(("127.0.0.1", self.ready["port"]), timeout=10),
                                   server_hostname="127.0.0.1")
        sock.sendall(b"POST /%s/uslugi/dokumenty HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; "
                     b"charset=UTF-8\r\nSOAPAction: urn:sendUnsignDocument\r\nContent-Length: %d\r\n\r\n%s"
                     % (scenario.encode(), len(body), body))
        head = b""
        while b"\r\n\r\n" not in head:
            more = sock.recv(1)
            self.assertTrue(more, head)
            head += more
        return sock, head.decode("latin-1")

    def writer_ended(self, kind, count):
        """Waits (up to 15 s) for the count-th line of standin.log saying how kind's writer ended."""
        pattern = re.compile(r" %s ended after \d+ body bytes in [\d.]+ s: (.*)$" % kind)
        ended = []
        for _ in range(150):
            with open(os.path.join(self.state, "standin.log"), encoding="utf-8") as f:
                ended = [m.group(1) for m in map(pattern.search, f) if m]
            if len(ended) >= count:
                return ended[-1]
            time.sleep(0.1)
        self.fail("the %s writer did not end: %s" % (kind, ended))

    def test_slow_writers_end_when_the_client_goes_and_the_resend_is_a_duplicate(self):
        # scenario, its writer, how many first sends of the document meet it
        for scenario, kind, times, amount in (("trickle", "trickle", 1, "888.01"),
                                              ("endlessbody", "endlessbody", 1, "888.02"),
                                              ("trickle2", "trickle", 2, "888.04")):
            with self.subTest(scenario):
                document = self.with_authorization(self.natural17(), Kwota=amount)
                for _ in range(times):
                    with open(os.path.join(self.state, "standin.log"), encoding="utf-8") as f:
                        before = sum(" %s ended after " % kind in line for line in f)
                    requested = time.monotonic()
                    sock, head = self.raw_send(scenario, document)
                    self.assertTrue(head.startswith("HTTP/1.1 200 "), head)
                    arrived, body = [], b""
                    started = time.monotonic()
                    while time.monotonic() - started < 2.5:
                        more = sock.recv(4096)
                        self.assertTrue(more)
                        body += more
                        arrived.append((time.monotonic(), len(body)))
                    if kind == "trickle":
                        self.assertIn("Content-Length:", head)
                        # one byte a second, never faster: by any moment, at most one byte more
                        # than the seconds since the request (a late reading here only lowers
                        # the count, so a loaded machine cannot fail it)
                        self.assertTrue(2 <= len(body) <= 4, body)
                        self.assertTrue(all(count <= 1 + (at - requested) / 0.9 for at, count in arrived),
                                        [(at - requested, count) for at, count in arrived])
                    else:
                        self.assertIn("Transfer-Encoding: chunked", head)
                        self.assertIn(b"<soapenv:Body>", body)
                        self.assertNotIn(b"</soapenv:Envelope>", body)
                        self.assertGreater(body.count(b"\r\n10\r\n"), 10)
                    sock.close()
                    self.assertTrue(self.writer_ended(kind, before + 1).startswith("the client gone"))
                hidden = [r for r in self.records() if r["scenario"] == scenario]
                self.assertEqual([(kind, False)] * times, [(r["hostile"], r["answered"]) for r in hidden])
                self.assertEqual({hashlib.sha256(document).hexdigest()}, {r["sha256"] for r in hidden})
                ref_id, statuses, answer = self.outcome(scenario, document)
                self.assertNotIn(ref_id, [r["refId"] for r in hidden])
                self.assertEqual(standin.DUPLICATE_TEXT, answer["statusOpis"])

    def test_chunks_writes_every_answer_as_one_byte_chunks(self):
        document = self.with_authorization(self.natural17(), Kwota="888.03")
        sock, head = self.raw_send("chunks", document)
        self.assertIn("Transfer-Encoding: chunked", head)
        self.assertNotIn("Content-Length", head)
        raw = b""
        while not raw.endswith(b"\r\n0\r\n\r\n"):
            more = sock.recv(65536)
            self.assertTrue(more, raw[-100:])
            raw += more
        sock.close()
        sizes, body, at = [], b"", 0
        while True:
            end = raw.index(b"\r\n", at)
            size = int(raw[at:end], 16)
            if size == 0:
                break
            sizes.append(size)
            body += raw[end + 2:end + 2 + size]
            self.assertEqual(b"\r\n", raw[end + 2 + size:end + 4 + size])
            at = end + 4 + size
        self.assertEqual([1] * standin.CHUNKED_BODY, sizes)
        sent = etree.fromstring(body).find("{%s}Body/{%s}sendUnsignDocumentResponse" % (SOAP, GATE))
        self.assertEqual("301", sent.findtext("{%s}status" % GATE))
        # Read by a client that follows the chunking: the requestUPO answers too.
        ref_id = sent.findtext("{%s}refId" % GATE)
        statuses = [int(self.upo("chunks", ref_id)["status"]) for _ in range(2)]
        answer = self.upo("chunks", ref_id)
        self.assertEqual([301, 302, 200], statuses + [int(answer["status"])])
        self.check_receipt(answer["upo"], ref_id, document)

    def test_digits_answers_every_send_with_a_long_status_text(self):
        sent = self.send("digits", self.with_authorization(self.natural17(), Kwota="666.66"))
        self.assertEqual("7" * 200000, sent["statusOpis"])

    def test_hostile_receipts(self):
        for kind, amount in (("upofalse", "777.01"), ("upootherref", "777.02"), ("upobroken", "777.03")):
            with self.subTest(kind):
                document = self.with_authorization(self.natural17(), Kwota=amount)
                ref_id, statuses, answer = self.outcome(kind, document)
                self.assertEqual(200, statuses[-1])
                path = os.path.join(self.work, "upo.xml")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(answer["upo"])
                verified = subprocess.run(["xmlsec1", "--verify", "--trusted-pem", self.ready["ca"], "--id-attr:Id",
                                           XADES + ":SignedProperties", path], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL).returncode == 0
                receipt = etree.fromstring(answer["upo"].encode()).find("{%s}Object/Potwierdzenie" % DS)
                self.assertEqual(kind != "upobroken", verified)
                self.assertEqual("false" if kind == "upofalse" else "true", receipt.findtext("Przyjeto"))
                self.assertEqual(kind == "upootherref", receipt.findtext("NumerReferencyjny") != ref_id)

    def test_untrusted_port_certificate_fails_against_the_test_ca(self):
        context = ssl.create_default_context(cafile=self.ready["ca"])
        with socket.create_connection(("127.0.0.1", self.ready["port"]), timeout=5) as raw:
            with context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
                self.assertIn(tls.version(), ("TLSv1.2", "TLSv1.3"))
        with socket.create_connection(("127.0.0.1", self.ready["untrusted_port"]), timeout=5) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                context.wrap_socket(raw, server_hostname="127.0.0.1")
        old = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        old.load_verify_locations(self.ready["ca"])
        old.minimum_version = ssl.TLSVersion.MINIMUM_SUPPORTED
        old.maximum_version = ssl.TLSVersion.TLSv1_1
        old.set_ciphers("DEFAULT:@SECLEVEL=0")
        with socket.create_connection(("127.0.0.1", self.ready["port"]), timeout=5) as raw:
            with self.assertRaises((ssl.SSLError, ConnectionError)):
                old.wrap_socket(raw, server_hostname="127.0.0.1")

    def test_slow_and_delayed_answers(self):
        document = self.with_authorization(self.natural17(), Kwota="555.55")
        body = (ENVELOPE % ("<xsd:sendUnsignDocument><xsd:document>%s</xsd:document></xsd:sendUnsignDocument>"
                            % base64.b64encode(document).decode())).encode()
        began = time.monotonic()
        with self.assertRaises(socket.timeout):
            self.post("slow", body, "urn:sendUnsignDocument", timeout=1)
        self.assertLess(time.monotonic() - began, 4)  # the slow answer would take 5 s
        began = time.monotonic()
        self.assertEqual(200, self.post("delay300", body, "urn:sendUnsignDocument")[0])
        self.assertGreaterEqual(time.monotonic() - began, 0.3)

    def test_log_holds_hashes_and_no_document_or_secret(self):
        document = self.with_authorization(self.natural17())
        self.outcome("delay0", document)
        bad_amount = self.with_authorization(self.natural17(), Kwota="12,50")
        self.assertEqual([401], self.outcome("delay0", bad_amount)[1])
        for name in ("requests.jsonl", "standin.log"):
            text = read(os.path.join(self.state, name))
            for secret in (AMOUNT.encode(), b"12,50", b"2099", self.ready["p12_password"].encode(),
                           self.ready["pin"].encode(), "Kowalski".encode()):
                self.assertNotIn(secret, text, name)
        ref_ids = [r["refId"] for r in self.records() if r["operation"] != "requestUPO" and r["refId"]]
        self.assertEqual(len(ref_ids), len(set(ref_ids)))
        for record in self.records():
            self.assertLessEqual({"time", "scenario", "operation", "refId", "status", "sha256", "kind", "errors"},
                                 set(record))

    def test_signer_pkcs12_token_and_expired_certificate(self):
        env = dict(os.environ, P=self.ready["p12_password"], PIN=self.ready["pin"],
                   SOFTHSM2_CONF=self.ready["softhsm2_conf"])
        for p12, expired in ((self.ready["p12"], False), (self.ready["p12_expired"], True)):
            pem = subprocess.run(["openssl", "pkcs12", "-in", p12, "-passin", "env:P", "-nokeys", "-clcerts"],
                                 env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
            still = subprocess.run(["openssl", "x509", "-noout", "-checkend", "0"], input=pem,
                                   stdout=subprocess.DEVNULL)
            self.assertEqual(expired, still.returncode != 0, p12)
        wrong = subprocess.run(["openssl", "pkcs12", "-in", self.ready["p12"], "-passin", "pass:wrong", "-noout"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertNotEqual(0, wrong.returncode)
        listed = subprocess.run(["pkcs11-tool", "--module", self.ready["pkcs11_module"], "--token-label",
                                 self.ready["token_label"], "--login", "--pin", "env:PIN", "--list-objects"],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
        text = listed.decode()
        self.assertIn("Private Key Object; RSA", text)
        self.assertIn("Certificate Object; type = X.509 cert", text)
        self.assertEqual(2, text.count("ID:         01"), text)
        # The token's key is the signer's: what it signs verifies with the signer's certificate.
        data = os.path.join(self.work, "data")
        with open(data, "wb") as f:
            f.write(b"declaration bytes")
        signature = os.path.join(self.work, "data.sig")
        subprocess.run(["pkcs11-tool", "--module", self.ready["pkcs11_module"], "--token-label",
                        self.ready["token_label"], "--login", "--pin", "env:PIN", "--sign", "--id", "01",
                        "--mechanism", "SHA256-RSA-PKCS", "--input-file", data, "--output-file", signature],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        public = os.path.join(self.work, "signer.pub")
        with open(public, "wb") as f:
            f.write(subprocess.run(["openssl", "x509", "-in", self.ready["signer_cert"], "-pubkey", "-noout"],
                                   stdout=subprocess.PIPE, check=True).stdout)
        verified = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public, "-signature", signature, data],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(0, verified.returncode, verified.stdout)


if __name__ == "__main__":
    unittest.main()
