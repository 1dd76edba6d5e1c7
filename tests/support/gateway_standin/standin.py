#!/usr/bin/python3
"""A local stand-in of the tax authority's filing gateway, for the tests.

Makes a test PKI in the state directory, serves the gateway's SOAP 1.1 operations over
HTTPS on two ports of 127.0.0.1 (one with a certificate of the test CA, one with a
certificate of another CA), checks every request the way the gateway does and answers
with the gateway's statuses. Writes STATE/ready.json once it listens and runs until it is
killed. Every request leaves one JSON line in STATE/requests.jsonl: hashes and outcomes,
never the document.

The scenario is the first segment of the path:
https://127.0.0.1:PORT/<scenario>/uslugi/dokumenty, see SCENARIOS below.

Runs with Debian's /usr/bin/python3 and python3-lxml; signatures are verified and made
with the xmlsec1 command, the PKI with the openssl command, the token with pkcs11-tool.
"""

import argparse
import base64
import copy
import datetime
import hashlib
import http.server
import json
import os
import re
import secrets
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from lxml import etree

try:  # the library of the xmlsec1 command, in this process (Debian's python3-xmlsec)
    import xmlsec
except ImportError:  # the command, a process for each signature
    xmlsec = None

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
XSD_DIR = os.path.join(SOURCE_DIR, "schemas", "gateway")
FORM17_XSD = os.path.join(SOURCE_DIR, "schemas", "vat7_17.xsd")

SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"
GATE_NS = "https://bramka.e-deklaracje.mf.gov.pl/xsd"
DS_NS = "http://www.w3.org/2000/09/xmldsig#"
XADES_NS = "http://uri.etsi.org/01903/v1.3.2#"
PODP_NS = "http://e-deklaracje.mf.gov.pl/Repozytorium/Definicje/Podpis/"
FORM17_NS = "http://crd.gov.pl/wzor/2016/08/05/3412/"
C14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315"
RSA_SHA256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"
SHA256 = "http://www.w3.org/2001/04/xmlenc#sha256"
ENVELOPED = "http://www.w3.org/2000/09/xmldsig#enveloped-signature"
SIGNED_PROPERTIES_TYPE = "http://uri.etsi.org/01903#SignedProperties"
DIGESTS = {
    "http://www.w3.org/2000/09/xmldsig#sha1": "sha1",
    SHA256: "sha256",
    "http://www.w3.org/2001/04/xmlenc#sha512": "sha512",
}
PKCS11_MODULE = "/usr/lib/softhsm/libsofthsm2.so"
TOKEN_LABEL = "vat7-test"

# The gateway's status texts, as its interface description lists them (section 4).
TEXTS = {
    100: "Błędny komunikat SOAP",
    101: "Proszę o ponowne przesłanie dokumentu",
    102: "Proszę o ponowne przesłanie żądania UPO",
    200: "Przetwarzanie dokumentu zakończone poprawnie, pobierz UPO",
    300: "Brak dokumentu",
    301: "Dokument w trakcie przetwarzania, sprawdź wynik następnej weryfikacji dokumentu",
    302: "Dokument wstępnie przetworzony, sprawdź wynik następnej weryfikacji dokumentu",
    303: "Dokument w trakcie weryfikacji podpisu, sprawdź wynik następnej weryfikacji dokumentu",
    306: "Dokument w trakcie weryfikacji podpisu, sprawdź wynik następnej weryfikacji dokumentu",
    400: "Przetwarzanie dokumentu zakończone błędem",
    401: "Weryfikacja negatywna - dokument niezgodny ze schematem xsd",
    402: "Brak aktualnego pełnomocnictwa/upoważnienia do podpisywania deklaracji",
    403: "Dokument z niepoprawnym podpisem",
    404: "Dokument z nieważnym certyfikatem",
    405: "Dokument z odwołanym certyfikatem",
    406: "Dokument z certyfikatem z nieobsługiwanym dostawcą",
    407: "Dokument z certyfikatem z nieprawidłową ścieżką",
    408: "Dokument zawiera błędy uniemożliwiające jego przetworzenie",
    409: "Dokument zawiera niewłaściwą ilość i/lub rodzaj elementów",
    410: "Złożony dokument bez podpisu nie może być korektą",
    411: "Weryfikacja negatywna - w systemie jest już złożony dokument z takim identyfikatorem podatkowym",
    412: "Weryfikacja negatywna - niezgodność danych autoryzujących z danymi w dokumencie "
         "(np. niezgodność NIP, numeru PESEL, daty urodzenia, nazwiska, pierwszego imienia)",
    413: "Dokument z certyfikatem bez wymaganych atrybutów",
    414: "Weryfikacja negatywna - błąd w danych autoryzujących (np. błąd w nazwisku, pierwszym "
         "imieniu, dacie urodzenia, NIP, numerze PESEL, kwocie przychodu)",
    418: "Dla złożonej deklaracji wymagane jest użycie podpisu kwalifikowanego",
    422: "Weryfikacja negatywna - dokument złożony z użyciem danych autoryzujących może złożyć "
         "wyłącznie podatnik, będący osobą fizyczną",
    423: "Dokument może złożyć wyłącznie podmiot będący osobą fizyczną, niebędący pełnomocnikiem",
}
DUPLICATE_TEXT = ("Przesłałeś duplikat, pobrane UPO dotyczy oryginału dokumentu. "
                  "Przetwarzanie dokumentu zakończone poprawnie, pobierz UPO")

SCENARIOS = """
ok          accepted (200 and the receipt) after the processing answers to requestUPO
sNNN        (s401 s403 s412 s414 s422 or any 4xx above) a document that passes the checks
            is rejected at requestUPO with that status, after the processing answers
resend101   the first send of a document is answered 101 (no refId), then as ok
cut         the first send of a document is read whole, registered, and the connection
            closed without an answer; then as ok (a resend of the same bytes is a duplicate)
cutupo      as ok, but the first requestUPO of each refId is read and cut without an answer
slow        as ok, every answer after 5 s
delayN      every answer N ms after its request came (its checks counted in them); the
            receipt is ready at the first requestUPO
mixed       the outcome chosen per document by the last digit of the taxpayer's identifier
            (Podmiot1's NIP, or its PESEL when it has no NIP; none: as ok), so that one run
            of many taxpayers meets every kind of answer:
              0 1  as s412 (rejected at requestUPO after the processing answers)
              2    never done: requestUPO answers 302 and 303 in turn, for ever
              3    as cut (the first send of the document unanswered)
              4    as resend101 (the first send of the document answered 101)
              5-9  as ok
            its lines in requests.jsonl carry "mixed", the outcome chosen ("s412",
            "endless", "cut", "resend101" or "ok")
empty200    the first send of a document is registered and answered HTTP 200 with an empty body;
            then as ok (a resend of the same bytes is a duplicate)
html        the same with an HTML page (HTTP 200, text/html)
fault       the same with a SOAP Fault (HTTP 500)
norefid     the same with a sendDocumentResponse without its refId (status 301)
digits      as ok, but every send is answered with a status text of 200,000 digits
upofalse    as ok, but the receipt says Przyjeto false
upootherref as ok, but the receipt names another reference number
upobroken   as ok, but one signed character of the receipt is changed after signing
trickle     the first send of a document is registered and its (valid) answer written
            slowly: the status line and headers at once, then the body one byte a second,
            never faster; then as ok (a resend of the same bytes is a duplicate)
endlessbody the first send of a document is registered and answered HTTP 200 with a
            chunked body that never ends: the answer without its last closing tag, then a
            chunk of whitespace every 100 ms until the client goes (at most 10 minutes);
            then as ok (a resend of the same bytes is a duplicate)
trickleN endlessbodyN  (N 1-9) the same for the first N sends of a document (a client
            that repeats a send in one run meets it every time); trickle is trickle1
chunks      as ok, but every answer is written with Transfer-Encoding: chunked as one-byte
            chunks, its body padded with whitespace after the root element to at least
            80,000 bytes (80,000 chunks or more); it must be read as the same answer
A check that fails gives its own status in every scenario (401, 403, 404, 407, 408, 409,
412, 422).
"""
SCENARIO_RE = re.compile(r"^/(ok|s4\d\d|resend101|cut|cutupo|slow|mixed|delay\d{1,6}|empty200|html|fault|norefid|"
                         r"digits|upofalse|upootherref|upobroken|trickle[1-9]?|endlessbody[1-9]?|chunks)/uslugi/dokumenty/?$")
# The first send of a document registered, then answered with what cannot be read as the
# gateway's answer; the next send of the same bytes is a duplicate, as after cut.
HOSTILE_SENDS = ("empty200", "html", "fault", "norefid")
# The first send of a document registered, then its answer written so that a client with a
# deadline gives up (Handler.write_slowly); the next send of the same bytes is a duplicate.
NETWORK_SENDS = ("trickle", "endlessbody")
NETWORK_RE = re.compile(r"^(trickle|endlessbody)([1-9]?)$")  # the kind, how many first sends
TRICKLE_SECONDS = 1.0          # trickle: one byte of the body, then this pause
ENDLESS_SECONDS = 0.1          # endlessbody: one chunk, then this pause
ENDLESS_LIMIT_SECONDS = 600.0  # endlessbody: the writer gives up even on a client still there
CHUNKED_BODY = 80000           # chunks: the body padded to at least this many one-byte chunks
HOSTILE_RECEIPTS = ("upofalse", "upootherref", "upobroken")
SLOW_SECONDS = 5.0
PARSER = etree.XMLParser(resolve_entities=False, no_network=True, huge_tree=False, remove_blank_text=False)


def now_iso():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds")


# xmlsec1 trusts only the stand-in's CA named on its line (--trusted-pem): without these it
# would also read the system's whole root bundle at every start, which is most of its
# work and nothing a gateway of tax declarations trusts.
XMLSEC_ENV = {"SSL_CERT_FILE": os.devnull, "SSL_CERT_DIR": os.devnull}


class XmlsecLibrary:
    """Signatures checked and made by the xmlsec library in this process, as the xmlsec1
    command would (--trusted-pem CA, --id-attr:Id xades:SignedProperties), without a process
    of its own for each: its start (the dynamic linker, the system's roots) cost more than
    the signature. A keys manager trusts the stand-in's CA only; each is used by one request
    at a time."""

    def __init__(self, ca_file=None, key=None, cert=None):
        self.ca_file = ca_file
        self.lock = threading.Lock()
        self.managers = []
        self.key = None
        if key:
            self.key = xmlsec.Key.from_file(key, xmlsec.constants.KeyDataFormatPem)
            self.key.load_cert_from_file(cert, xmlsec.constants.KeyDataFormatPem)

    @staticmethod
    def signature(root):
        for node in root.iter("{%s}SignedProperties" % XADES_NS):
            xmlsec.tree.add_ids(node, ["Id"])
        node = xmlsec.tree.find_node(root, xmlsec.constants.NodeSignature)
        if node is None:
            raise xmlsec.Error("no ds:Signature")
        return node

    def verify(self, data):
        """None when the signature holds and its certificate chains to the CA, else why not."""
        with self.lock:
            manager = self.managers.pop() if self.managers else None
        if manager is None:
            manager = xmlsec.KeysManager()
            manager.load_cert(self.ca_file, xmlsec.constants.KeyDataFormatPem, xmlsec.constants.KeyDataTypeTrusted)
        try:
            root = etree.fromstring(data, PARSER)
            xmlsec.SignatureContext(manager).verify(self.signature(root))
            return None
        except (xmlsec.Error, etree.XMLSyntaxError) as e:
            return str(e) or type(e).__name__
        finally:
            with self.lock:
                self.managers.append(manager)

    def sign(self, template):
        """The template (text) with its digests and signature value filled in."""
        root = etree.fromstring(template.encode("utf-8"))
        context = xmlsec.SignatureContext()
        with self.lock:
            context.key = self.key  # a copy of it
        context.sign(self.signature(root))
        return '<?xml version="1.0" encoding="UTF-8"?>\n' + etree.tostring(root, encoding="unicode") + "\n"


def run(args, env_extra=None, cwd=None, stdin=None):
    env = dict(os.environ)
    env.update(env_extra or {})
    done = subprocess.run(args, cwd=cwd, env=env, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (args[0] + " " + args[1],
                                              done.stderr.decode("utf-8", "replace")[-600:]))
    return done.stdout


def parallel(commands):
    """Runs (args, extra environment) pairs at the same time; raises when one fails."""
    procs = []
    for args, env_extra in commands:
        env = dict(os.environ)
        env.update(env_extra or {})
        procs.append((args, subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)))
    failed = []
    for args, proc in procs:
        err = proc.communicate()[1]
        if proc.returncode != 0:
            failed.append("%s %s failed: %s" % (args[0], args[1], err.decode("utf-8", "replace")[-400:]))
    if failed:
        raise RuntimeError("; ".join(failed))


# ---------------------------------------------------------------------------------------
# The test PKI


class Pki:
    """Keys and certificates made with the openssl command in STATE/pki (and the token)."""

    def __init__(self, state, with_token):
        self.dir = os.path.join(state, "pki")
        os.makedirs(self.dir, exist_ok=True)
        self.state = state
        self.p12_password = secrets.token_urlsafe(12)
        self.pin = secrets.token_hex(4)
        self.so_pin = secrets.token_hex(4)
        self.with_token = with_token

    def path(self, name):
        return os.path.join(self.dir, name)

    def make(self):
        # RSA where the gateway's interface asks for it (the signer, rsa-sha256) and for the
        # server, whose key also signs the receipts; elliptic curve keys (made at once) for the
        # two CAs: the start stays well under a few seconds on a busy machine.
        parallel([self._genrsa("server"), self._genrsa("signer"),
                  self._self_signed_ca("ca", "/C=PL/O=vat7 test/CN=vat7 test CA"),
                  self._self_signed_ca("otherca", "/C=PL/O=elsewhere/CN=Not the test CA")])
        server_ext = ["basicConstraints=critical,CA:FALSE", "keyUsage=critical,digitalSignature,keyEncipherment",
                      "extendedKeyUsage=serverAuth", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                      "subjectKeyIdentifier=hash", "authorityKeyIdentifier=keyid"]
        signer_ext = ["basicConstraints=critical,CA:FALSE", "keyUsage=critical,digitalSignature,nonRepudiation",
                      "certificatePolicies=1.2.616.1.113527.2.5.1.1", "subjectKeyIdentifier=hash",
                      "authorityKeyIdentifier=keyid"]
        subject = "/C=PL/serialNumber=PNOPL-70030912345/GN=Józef/SN=Kowalski-Żółć/CN=Józef Kowalski-Żółć"
        parallel([self._issue("server", "server", "ca", "/C=PL/O=vat7 test/CN=localhost", server_ext),
                  self._issue("untrusted", "server", "otherca", "/C=PL/O=elsewhere/CN=localhost", server_ext),
                  self._issue("signer", "signer", "ca", subject, signer_ext)])
        self._issue_expired("signer-expired", "signer", subject, signer_ext)
        parallel([self._pkcs12("signer.p12", "signer", "signer"),
                  self._pkcs12("signer-expired.p12", "signer", "signer-expired")])
        if self.with_token:
            self._token()

    def _genrsa(self, name):
        return ["openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                self.path(name + ".key")], None

    def _self_signed_ca(self, name, subject):
        return ["openssl", "req", "-new", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                "-noenc", "-keyout", self.path(name + ".key"), "-subj", subject, "-days", "30", "-sha256",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                "-addext", "subjectKeyIdentifier=hash", "-out", self.path(name + ".pem")], None

    def _issue(self, name, key, ca, subject, ext):
        """A certificate of key issued by ca (openssl req -x509 -CA signs it at once)."""
        args = ["openssl", "req", "-new", "-x509", "-utf8", "-key", self.path(key + ".key"), "-subj", subject,
                "-CA", self.path(ca + ".pem"), "-CAkey", self.path(ca + ".key"), "-set_serial",
                str(secrets.randbits(63)), "-days", "30", "-sha256", "-out", self.path(name + ".pem")]
        for line in ext:
            args += ["-addext", line]
        return args, None

    def _csr(self, key, subject):
        return run(["openssl", "req", "-new", "-utf8", "-key", self.path(key + ".key"), "-subj", subject])

    def _issue_expired(self, name, key, subject, ext_lines):
        """A certificate of key valid from two years ago to yesterday (openssl ca can set dates)."""
        ext = "".join(line + "\n" for line in ext_lines)
        work = self.path("expired-ca")
        os.makedirs(work, exist_ok=True)
        open(os.path.join(work, "index.txt"), "w").close()
        with open(os.path.join(work, "serial"), "w") as f:
            f.write("%016X\n" % secrets.randbits(63))
        with open(os.path.join(work, "ca.cnf"), "w", encoding="utf-8") as f:
            f.write("[ca]\ndefault_ca=d\n[d]\ndir=%s\ndatabase=$dir/index.txt\nnew_certs_dir=$dir\n"
                    "serial=$dir/serial\ndefault_md=sha256\npolicy=p\nunique_subject=no\nutf8=yes\n"
                    "string_mask=utf8only\nx509_extensions=e\n[p]\ncountryName=optional\nserialNumber=optional\n"
                    "givenName=optional\nsurname=optional\ncommonName=supplied\n[e]\n%s" % (work, ext))
        csr = self.path(name + ".csr")
        with open(csr, "wb") as f:
            f.write(self._csr(key, subject))
        today = datetime.datetime.now(datetime.timezone.utc)
        start = (today - datetime.timedelta(days=730)).strftime("%Y%m%d%H%M%SZ")
        end = (today - datetime.timedelta(days=1)).strftime("%Y%m%d%H%M%SZ")
        run(["openssl", "ca", "-batch", "-config", os.path.join(work, "ca.cnf"), "-cert", self.path("ca.pem"),
             "-keyfile", self.path("ca.key"), "-startdate", start, "-enddate", end, "-notext", "-in", csr,
             "-out", self.path(name + ".pem")])

    def _pkcs12(self, out, key, cert):
        return (["openssl", "pkcs12", "-export", "-inkey", self.path(key + ".key"), "-in", self.path(cert + ".pem"),
                 "-certfile", self.path("ca.pem"), "-name", "vat7 test signer", "-passout",
                 "env:VAT7_P12_PASSWORD", "-out", self.path(out)], {"VAT7_P12_PASSWORD": self.p12_password})

    def _token(self):
        """A SoftHSM2 token holding the signer's key and certificate under the same ID."""
        tokens = os.path.join(self.state, "tokens")
        os.makedirs(tokens, exist_ok=True)
        conf = os.path.join(self.state, "softhsm2.conf")
        with open(conf, "w", encoding="utf-8") as f:
            f.write("directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n"
                    "slots.removable = false\n" % tokens)
        key_der = self.path("signer.p8.der")
        run(["openssl", "pkcs8", "-topk8", "-nocrypt", "-in", self.path("signer.key"), "-outform", "DER",
             "-out", key_der])
        cert_der = self.path("signer.der")
        run(["openssl", "x509", "-in", self.path("signer.pem"), "-outform", "DER", "-out", cert_der])
        env = {"SOFTHSM2_CONF": conf, "VAT7_SO_PIN": self.so_pin, "VAT7_PIN": self.pin}
        tool = ["pkcs11-tool", "--module", PKCS11_MODULE]
        # PINs go through the environment (env:NAME), never on a command line.
        run(tool + ["--init-token", "--slot-index", "0", "--label", TOKEN_LABEL, "--so-pin", "env:VAT7_SO_PIN"],
            env_extra=env)
        on_token = tool + ["--token-label", TOKEN_LABEL]
        run(on_token + ["--init-pin", "--login", "--login-type", "so", "--so-pin", "env:VAT7_SO_PIN", "--pin",
                        "env:VAT7_PIN"], env_extra=env)
        logged = on_token + ["--login", "--pin", "env:VAT7_PIN"]
        run(logged + ["--write-object", key_der, "--type", "privkey", "--id", "01", "--label", "signer",
                      "--usage-sign"], env_extra=env)
        run(logged + ["--write-object", cert_der, "--type", "cert", "--id", "01", "--label", "signer"],
            env_extra=env)
        os.remove(key_der)
        self.softhsm2_conf = conf

    def ready(self):
        info = {
            "ca": self.path("ca.pem"),
            "p12": self.path("signer.p12"),
            "p12_password": self.p12_password,
            "p12_expired": self.path("signer-expired.p12"),
            "signer_cert": self.path("signer.pem"),
            "untrusted_ca": self.path("otherca.pem"),
            "softhsm2_conf": "",
            "pkcs11_module": "",
            "pin": "",
            "so_pin": "",
            "token_label": "",
        }
        if self.with_token:
            info.update(softhsm2_conf=self.softhsm2_conf, pkcs11_module=PKCS11_MODULE, pin=self.pin,
                        so_pin=self.so_pin, token_label=TOKEN_LABEL)
        return info


# ---------------------------------------------------------------------------------------
# Checks of a document


class Rejection(Exception):
    def __init__(self, status, error, detail=""):
        super().__init__(error)
        self.status = status
        self.error = error
        self.detail = detail


def local(el):
    return etree.QName(el).localname


def children(el):
    return [c for c in el if isinstance(c.tag, str)]


def collapse(text):
    return " ".join((text or "").split())


def standalone(el):
    """el as the root of a document of its own (the namespaces it uses kept)."""
    return etree.ElementTree(etree.fromstring(etree.tostring(el), PARSER))


class Schemas:
    def __init__(self):
        def load(path):
            return etree.XMLSchema(etree.parse(path, PARSER))

        self.gate = load(os.path.join(XSD_DIR, "GateService.xsd"))
        self.auth = load(os.path.join(XSD_DIR, "DaneAutoryzujace.xsd"))
        self.upo = load(os.path.join(XSD_DIR, "Potwierdzenie.xsd"))
        self.form17 = load(FORM17_XSD)
        self.lock = threading.Lock()

    def errors(self, schema, tree):
        with self.lock:
            if schema.validate(tree):
                return None
            first = schema.error_log.filter_from_errors()[0]
            return "line %d: %s" % (first.line, first.message)


class Document:
    """What the checks learnt about one sent document."""

    def __init__(self, data):
        self.data = data
        self.sha256 = hashlib.sha256(data).hexdigest()
        self.kind = "unknown"
        self.form = None          # "vat7_17" when checked against the form schema, else "unchecked"
        self.declaration = None   # the declaration element (without signature or authorization data)
        self.signed_digest = None  # base64 digest of the signature's reference to the declaration


class Checker:
    def __init__(self, schemas, ca_file, workdir):
        self.schemas = schemas
        self.ca_file = ca_file
        self.workdir = workdir
        self.library = XmlsecLibrary(ca_file=ca_file) if xmlsec else None

    def check(self, operation, data):
        """Returns the Document; raises Rejection with the gateway's status when a check fails."""
        doc = Document(data)
        try:
            root = etree.fromstring(data, PARSER)
        except etree.XMLSyntaxError as e:
            raise Rejection(408, "document is not well-formed XML: %s" % e.msg) from None
        encoding = root.getroottree().docinfo.encoding or ""
        if encoding.upper() != "UTF-8":
            raise Rejection(408, "document encoding is %s, not UTF-8" % encoding)
        signature = root if root.tag == "{%s}Signature" % DS_NS else root.find("{%s}Signature" % DS_NS)
        last = children(root)[-1] if children(root) else None
        has_auth = last is not None and last.tag == "{%s}DaneAutoryzujace" % PODP_NS
        if operation == "sendDocument":
            doc.kind = "signed"
            if signature is None:
                raise Rejection(403, "sendDocument with a document without ds:Signature")
            self._signed(doc, root, signature)
        else:
            doc.kind = "authorization"
            if signature is not None:
                raise Rejection(409, "sendUnsignDocument with a signed document")
            if not has_auth and root.find(".//{%s}DaneAutoryzujace" % PODP_NS) is not None:
                raise Rejection(409, "DaneAutoryzujace is not the last child of the root")
            if not has_auth:
                raise Rejection(409, "sendUnsignDocument with a document without DaneAutoryzujace")
            self._authorization(doc, root, last)
        self._form(doc)
        return doc

    # A declaration of variant 17 against the form schema (others are not checked).
    def _form(self, doc):
        decl = doc.declaration
        if decl.tag != "{%s}Deklaracja" % FORM17_NS:
            doc.form = "unchecked"
            return
        doc.form = "vat7_17"
        error = self.schemas.errors(self.schemas.form17, standalone(decl))
        if error:
            raise Rejection(401, "declaration fails vat7_17.xsd: " + error, error)

    def _authorization(self, doc, root, auth):
        error = self.schemas.errors(self.schemas.auth, standalone(auth))
        if error:
            raise Rejection(401, "DaneAutoryzujace fails DaneAutoryzujace.xsd: " + error, error)
        decl = copy.deepcopy(root)
        decl.remove(children(decl)[-1])
        doc.declaration = decl
        person = decl.find("{*}Podmiot1/{*}OsobaFizyczna")
        if person is None:
            raise Rejection(422, "authorization data for a taxpayer who is not a natural person")

        def value(el, name):
            found = el.find("{*}" + name)
            return None if found is None else collapse(found.text)

        mismatches = []
        for name in ("ImiePierwsze", "Nazwisko", "DataUrodzenia"):
            if value(auth, name) != value(person, name):
                mismatches.append(name)
        ident = "NIP" if value(auth, "NIP") is not None else "PESEL"
        if value(auth, ident) != value(person, ident):
            mismatches.append(ident)
        if mismatches:
            raise Rejection(412, "authorization data differ from the declaration in " + ", ".join(mismatches))

    def _signed(self, doc, root, sig):
        info = sig.find("{%s}SignedInfo" % DS_NS)
        if info is None:
            raise Rejection(403, "ds:Signature without ds:SignedInfo")
        algorithms = [(info.find("{%s}CanonicalizationMethod" % DS_NS), C14N),
                      (info.find("{%s}SignatureMethod" % DS_NS), RSA_SHA256)]
        for el, wanted in algorithms:
            if el is None or el.get("Algorithm") != wanted:
                raise Rejection(403, "SignedInfo algorithm is not %s" % wanted)
        refs = info.findall("{%s}Reference" % DS_NS)
        for ref in refs:
            method = ref.find("{%s}DigestMethod" % DS_NS)
            if method is None or method.get("Algorithm") != SHA256:
                raise Rejection(403, "a reference's digest is not sha256")
        by_uri = {ref.get("URI"): ref for ref in refs}
        doc_ref = self._declaration_of(doc, root, sig, by_uri)
        doc.signed_digest = collapse(doc_ref.findtext("{%s}DigestValue" % DS_NS))
        cert_der = self._xades(sig, by_uri)
        self._verify(doc.data, cert_der)

    def _declaration_of(self, doc, root, sig, by_uri):
        """The signed declaration: the content of the referenced ds:Object (enveloping) or the
        root without the signature (enveloped); returns its ds:Reference."""
        if sig is not root:
            ref = by_uri.get("")
            transforms = [] if ref is None else ref.findall("{%s}Transforms/{%s}Transform" % (DS_NS, DS_NS))
            if ref is None or ENVELOPED not in [t.get("Algorithm") for t in transforms]:
                raise Rejection(403, "enveloped signature without a reference URI=\"\" and its transform")
            decl = copy.deepcopy(root)
            decl.remove(decl.find("{%s}Signature" % DS_NS))
            doc.declaration = decl
            return ref
        for obj in sig.findall("{%s}Object" % DS_NS):
            content = children(obj)
            if not content or content[0].tag == "{%s}QualifyingProperties" % XADES_NS:
                continue
            if len(content) != 1:
                raise Rejection(409, "the document's ds:Object holds %d elements" % len(content))
            ref = by_uri.get("#" + (obj.get("Id") or ""))
            if ref is None:
                raise Rejection(403, "the ds:Object with the declaration is not referenced by the signature")
            doc.declaration = content[0]
            return ref
        raise Rejection(409, "signed document without a ds:Object holding the declaration")

    def _xades(self, sig, by_uri):
        """The XAdES-BES parts section 2.9 asks for; returns the signing certificate (DER)."""
        cert_b64 = sig.findtext("{%s}KeyInfo/{%s}X509Data/{%s}X509Certificate" % (DS_NS, DS_NS, DS_NS))
        try:
            cert_der = base64.b64decode("".join((cert_b64 or "").split()), validate=True)
        except ValueError:
            cert_der = b""
        if not cert_der:
            raise Rejection(403, "ds:KeyInfo holds no X509Certificate")
        props = sig.find("{%s}Object/{%s}QualifyingProperties/{%s}SignedProperties" % (DS_NS, XADES_NS, XADES_NS))
        if props is None:
            raise Rejection(403, "no xades:SignedProperties")
        ref = by_uri.get("#" + (props.get("Id") or ""))
        if ref is None or ref.get("Type") != SIGNED_PROPERTIES_TYPE:
            raise Rejection(403, "xades:SignedProperties not referenced by the signature")
        signed = props.find("{%s}SignedSignatureProperties" % XADES_NS)
        if signed is None or signed.find("{%s}SigningTime" % XADES_NS) is None:
            raise Rejection(403, "no xades:SigningTime")
        digest = signed.find("{%s}SigningCertificate/{%s}Cert/{%s}CertDigest" % (XADES_NS, XADES_NS, XADES_NS))
        if digest is None:
            raise Rejection(403, "no xades:SigningCertificate")
        algorithm = DIGESTS.get(digest.find("{%s}DigestMethod" % DS_NS).get("Algorithm", ""), "")
        wanted = base64.b64encode(hashlib.new(algorithm or "sha256", cert_der).digest()).decode()
        if not algorithm or collapse(digest.findtext("{%s}DigestValue" % DS_NS)) != wanted:
            raise Rejection(403, "xades:CertDigest is not the digest of the certificate in ds:KeyInfo")
        return cert_der

    def _verify(self, data, cert_der):
        with tempfile.TemporaryDirectory(dir=self.workdir) as tmp:
            if self.library:
                why = self.library.verify(data)
                if why is None:
                    return
                said_by_xmlsec = why
            else:
                path = os.path.join(tmp, "document.xml")
                with open(path, "wb") as f:
                    f.write(data)
                done = subprocess.run(["xmlsec1", "--verify", "--trusted-pem", self.ca_file, "--id-attr:Id",
                                       XADES_NS + ":SignedProperties", path], env=dict(os.environ, **XMLSEC_ENV),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
                if done.returncode == 0:
                    return
                said_by_xmlsec = "; ".join(
                    l for l in done.stderr.decode("utf-8", "replace").splitlines() if "References" in l)
            cert = os.path.join(tmp, "cert.pem")
            with open(cert, "w", encoding="ascii") as f:
                f.write(ssl.DER_cert_to_PEM_cert(cert_der))
            chain = subprocess.run(["openssl", "verify", "-CAfile", self.ca_file, cert],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
            said = chain.stdout.decode("utf-8", "replace")
        if chain.returncode != 0 and "expired" in said:
            raise Rejection(404, "the signing certificate has expired")
        if chain.returncode != 0 and "unable to load" not in said and "Could not" not in said:
            raise Rejection(407, "the signing certificate does not chain to the test CA")
        raise Rejection(403, "xmlsec1 --verify failed (%s)" % said_by_xmlsec)


# ---------------------------------------------------------------------------------------
# The receipt


def warsaw_now():
    try:
        from zoneinfo import ZoneInfo
        return datetime.datetime.now(ZoneInfo("Europe/Warsaw"))
    except Exception:  # no time zone data: UTC
        return datetime.datetime.now(datetime.timezone.utc)


def upo_fields(doc, ref_id, received, accepted=True):
    """The fields of the receipt of section 3.5, in the schema's order."""
    decl = doc.declaration
    code = decl.find("{*}Naglowek/{*}KodFormularza")
    variant = collapse(decl.findtext("{*}Naglowek/{*}WariantFormularza"))
    ns = etree.QName(decl).namespace or ""
    structure = "%sschemat.xsd dla %s wariant %s schemat %s" % (
        ns, collapse(code.text) if code is not None else "?", variant or "?",
        code.get("wersjaSchemy", "?") if code is not None else "?")
    normalized = etree.tostring(decl, method="c14n")
    digest = doc.signed_digest or base64.b64encode(hashlib.sha256(doc.data).digest()).decode()
    when = received.isoformat(timespec="milliseconds")
    fields = [
        ("NazwaPodmiotuPrzyjmujacego", "Ministerstwo Finansów"),
        ("NumerReferencyjny", ref_id),
        ("SkrotDokumentu", "%s [%s]" % (digest, hashlib.md5(normalized).hexdigest().upper())),
        ("SkrotZlozonejStruktury", hashlib.md5(doc.data).hexdigest().upper()),
        ("NazwaStrukturyLogicznej", structure),
        ("DataWplyniecia", when),
        ("StempelCzasu", base64.b64encode(when.encode()).decode()),
    ]
    person = decl.find("{*}Podmiot1/*")
    nip = person.findtext("{*}NIP") if person is not None else None
    pesel = person.findtext("{*}PESEL") if person is not None else None
    if nip:
        fields.append(("NIP1", collapse(nip)))
    elif pesel:
        fields.append(("PESEL1", collapse(pesel)))
    else:
        fields.append(("NumerIdentyfikacyjny", ""))
    fields += [
        ("KodUrzedu", collapse(decl.findtext("{*}Naglowek/{*}KodUrzedu")) or "0000"),
        ("KodFormularza", collapse(code.text) if code is not None else "?"),
        ("Przyjeto", "true" if accepted else "false"),
    ]
    return fields


class UpoMaker:
    def __init__(self, schemas, key, cert, workdir):
        self.schemas = schemas
        self.key = key
        self.cert = cert
        self.workdir = workdir
        self.library = XmlsecLibrary(key=key, cert=cert) if xmlsec else None

    def make(self, doc, ref_id, received, shape=None):
        """The receipt: a Potwierdzenie in an enveloping XAdES signature, as section 4.4.3 shows.
        shape: None, or one of the hostile receipts (upofalse, upootherref, upobroken)."""
        named = self.other_ref_id(ref_id) if shape == "upootherref" else ref_id
        upo = etree.Element("Potwierdzenie", wersjaSchemy="6-0")
        for name, text in upo_fields(doc, named, received, accepted=shape != "upofalse"):
            etree.SubElement(upo, name).text = text
        error = self.schemas.errors(self.schemas.upo, etree.ElementTree(copy.deepcopy(upo)))
        if error:
            raise RuntimeError("the stand-in made a receipt failing Potwierdzenie.xsd: " + error)
        sig_id = secrets.token_hex(16)
        with open(self.cert, "rb") as f:
            pem = f.read().decode()
        cert_der = ssl.PEM_cert_to_DER_cert(pem)
        template = UPO_TEMPLATE.format(
            id=sig_id, ds=DS_NS, xades=XADES_NS, c14n=C14N, rsa=RSA_SHA256, sha=SHA256,
            time=received.isoformat(timespec="seconds"),
            certdigest=base64.b64encode(hashlib.sha256(cert_der).digest()).decode(),
            upo=etree.tostring(upo, encoding="unicode"))
        if self.library:
            signed = self.library.sign(template)
        else:
            with tempfile.TemporaryDirectory(dir=self.workdir) as tmp:
                path = os.path.join(tmp, "upo.xml")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(template)
                signed = run(["xmlsec1", "--sign", "--privkey-pem", "%s,%s" % (self.key, self.cert), "--id-attr:Id",
                              XADES_NS + ":SignedProperties", path], env_extra=XMLSEC_ENV).decode("utf-8")
        if shape == "upobroken":
            # One signed character changed after signing: the digest of the receipt no longer holds.
            at = signed.index("<KodUrzedu>") + len("<KodUrzedu>")
            signed = signed[:at] + ("1" if signed[at] != "1" else "2") + signed[at + 1:]
        return signed

    @staticmethod
    def other_ref_id(ref_id):
        return ref_id[::-1] if ref_id[::-1] != ref_id else "0" + ref_id[1:]


UPO_TEMPLATE = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<ds:Signature xmlns:ds="{ds}" Id="id-{id}"><ds:SignedInfo>'
    '<ds:CanonicalizationMethod Algorithm="{c14n}"/><ds:SignatureMethod Algorithm="{rsa}"/>'
    '<ds:Reference Id="r-id-1" Type="http://www.w3.org/2000/09/xmldsig#Object" URI="#o-id-1">'
    '<ds:Transforms><ds:Transform Algorithm="{c14n}"/></ds:Transforms>'
    '<ds:DigestMethod Algorithm="{sha}"/><ds:DigestValue></ds:DigestValue></ds:Reference>'
    '<ds:Reference Type="http://uri.etsi.org/01903#SignedProperties" URI="#xades-id-{id}">'
    '<ds:Transforms><ds:Transform Algorithm="{c14n}"/></ds:Transforms>'
    '<ds:DigestMethod Algorithm="{sha}"/><ds:DigestValue></ds:DigestValue></ds:Reference>'
    '</ds:SignedInfo><ds:SignatureValue Id="value-id-{id}"></ds:SignatureValue>'
    '<ds:KeyInfo><ds:X509Data><ds:X509Certificate></ds:X509Certificate></ds:X509Data></ds:KeyInfo>'
    '<ds:Object><xades:QualifyingProperties xmlns:xades="{xades}" Target="#id-{id}">'
    '<xades:SignedProperties Id="xades-id-{id}"><xades:SignedSignatureProperties>'
    '<xades:SigningTime>{time}</xades:SigningTime><xades:SigningCertificate><xades:Cert><xades:CertDigest>'
    '<ds:DigestMethod Algorithm="{sha}"/><ds:DigestValue>{certdigest}</ds:DigestValue>'
    '</xades:CertDigest></xades:Cert></xades:SigningCertificate></xades:SignedSignatureProperties>'
    '</xades:SignedProperties></xades:QualifyingProperties></ds:Object>'
    '<ds:Object Id="o-id-1">{upo}</ds:Object></ds:Signature>')


# ---------------------------------------------------------------------------------------
# The gateway's state and answers


class Filed:
    """One refId: the outcome its requestUPO gives once the processing answers are used up."""

    def __init__(self, ref_id, doc, scenario, processing):
        self.ref_id = ref_id
        self.doc = doc
        self.scenario = scenario
        self.processing = list(processing)
        self.status = 200
        self.text = TEXTS[200]
        self.upo = None
        self.duplicate_of = None
        self.errors = []
        self.upo_asks = 0
        self.rule = None  # the outcome the scenario mixed chose for the document
        self.endless = False  # mixed "endless": processing for ever


# The outcome of the scenario mixed by the last digit of the taxpayer's identifier.
MIXED_RULES = {"0": "s412", "1": "s412", "2": "endless", "3": "cut", "4": "resend101"}


def mixed_rule(data):
    """The outcome mixed gives the document (bytes): see SCENARIOS."""
    try:
        root = etree.fromstring(data, PARSER)
    except etree.XMLSyntaxError:
        return "ok"
    person = root.find(".//{*}Podmiot1/*")
    ident = None
    if person is not None:
        ident = collapse(person.findtext("{*}NIP")) or collapse(person.findtext("{*}PESEL"))
    return MIXED_RULES.get(ident[-1], "ok") if ident else "ok"


def effective(scenario, rule):
    """The scenario whose rules a request follows: mixed's rule, else the scenario itself."""
    return rule if scenario == "mixed" else scenario


class Gateway:
    def __init__(self, state, schemas, checker, upo_maker, processing):
        self.state = state
        self.schemas = schemas
        self.checker = checker
        self.upo_maker = upo_maker
        self.processing = processing
        self.lock = threading.Lock()
        self.filed = {}        # refId -> Filed
        self.originals = {}    # (scenario, sha256) -> Filed of the first accepted-or-not filing
        self.seen_sends = set()  # (scenario, sha256) of sends that resend101 / cut already met
        self.send_counts = {}    # (scenario, sha256) -> sends so far (trickleN, endlessbodyN)
        self.log_lock = threading.Lock()

    def record(self, entry):
        entry = dict(entry, errors=[without_values(e) for e in entry.get("errors") or []],
                     statusText=without_values(entry.get("statusText")))
        with self.log_lock:
            with open(os.path.join(self.state, "requests.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def new_ref_id(self):
        while True:
            ref_id = secrets.token_hex(16)
            if ref_id not in self.filed:
                return ref_id

    def processing_for(self, scenario):
        return [] if scenario.startswith("delay") else self.processing

    def send(self, scenario, operation, data, entry):
        """Returns (refId or None, status, text, cut)."""
        sha = hashlib.sha256(data).hexdigest()
        entry["sha256"] = sha
        key = (scenario, sha)
        with self.lock:
            first = key not in self.seen_sends
            self.seen_sends.add(key)
            self.send_counts[key] = count = self.send_counts.get(key, 0) + 1
        rule = None
        if scenario == "mixed":
            rule = mixed_rule(data)
            entry["mixed"] = rule
        acting = effective(scenario, rule)
        if acting == "resend101" and first:
            return None, 101, TEXTS[101], False
        filed = self._file(scenario, operation, data, entry, acting)
        entry["kind"] = filed.doc.kind
        if first and acting in HOSTILE_SENDS:
            return filed.ref_id, 301, TEXTS[301], acting
        network = NETWORK_RE.match(acting)
        if network and count <= int(network.group(2) or "1"):
            return filed.ref_id, 301, TEXTS[301], network.group(1)
        if acting == "digits":
            return filed.ref_id, 301, "7" * 200000, None
        return filed.ref_id, 301, TEXTS[301], "cut" if acting == "cut" and first else None

    def _file(self, scenario, operation, data, entry, acting):
        try:
            doc = self.checker.check(operation, data)
            errors, status, text = [], 200, TEXTS[200]
        except Rejection as r:
            doc = Document(data)
            doc.kind = "signed" if operation == "sendDocument" else "authorization"
            errors, status = [r.error], r.status
            text = TEXTS.get(r.status, TEXTS[400]) + (" [%s]" % r.detail if r.detail else "")
        entry["errors"] = errors
        entry["form"] = doc.form
        if status == 200 and acting.startswith("s4"):
            status = int(acting[1:])
            text = TEXTS.get(status, TEXTS[400])
        received = warsaw_now()
        with self.lock:
            ref_id = self.new_ref_id()
            filed = Filed(ref_id, doc, scenario, self.processing_for(scenario))
            filed.rule = acting if scenario == "mixed" else None
            filed.endless = acting == "endless"
            filed.errors = errors
            original = self.originals.get((scenario, doc.sha256))
            if original is not None and original.status == 200 and not errors and not filed.endless:
                filed.duplicate_of = original.ref_id
                filed.upo = original.upo
                status, text = 200, DUPLICATE_TEXT
            elif original is None:
                self.originals[(scenario, doc.sha256)] = filed
            filed.status, filed.text = status, text
            self.filed[ref_id] = filed
        if status == 200 and filed.upo is None:
            filed.upo = self.upo_maker.make(doc, ref_id, received,
                                            scenario if scenario in HOSTILE_RECEIPTS else None)
        entry["duplicateOf"] = filed.duplicate_of
        entry["finalStatus"] = status
        return filed

    def request_upo(self, scenario, ref_id, entry):
        """Returns (status, text, upo or None, cut)."""
        with self.lock:
            filed = self.filed.get(ref_id)
            if filed is None:
                return 300, TEXTS[300], None, False
            entry["sha256"] = filed.doc.sha256
            entry["kind"] = filed.doc.kind
            entry["errors"] = filed.errors
            entry["duplicateOf"] = filed.duplicate_of
            filed.upo_asks += 1
            if scenario == "cutupo" and filed.upo_asks == 1:
                return 0, "", None, True
            if filed.rule:
                entry["mixed"] = filed.rule
            if filed.endless:
                status = 302 if filed.upo_asks % 2 else 303
                return status, TEXTS[status], None, False
            if filed.processing:
                status = filed.processing.pop(0)
                return status, TEXTS[status], None, False
            return filed.status, filed.text, filed.upo if filed.status == 200 else None, False


def without_values(text):
    """A check's message without the document's values the schema checker quotes in it
    (an amount, a name): the log keeps what failed, never the content."""
    if text is None:
        return None
    text = re.sub(r"([Vv]alue )'[^']*'", r"\1'…'", text)
    return re.sub(r"'[^'{]*'( is not)", r"'…'\1", text)


def soap_answer(operation, fields, upo=None):
    env = etree.Element("{%s}Envelope" % SOAP_NS, nsmap={"soapenv": SOAP_NS})
    body = etree.SubElement(env, "{%s}Body" % SOAP_NS)
    answer = etree.SubElement(body, "{%s}%sResponse" % (GATE_NS, operation), nsmap={"ns": GATE_NS})
    if upo is not None:
        etree.SubElement(answer, "{%s}upo" % GATE_NS).text = etree.CDATA(upo)
    for name, value in fields:
        etree.SubElement(answer, "{%s}%s" % (GATE_NS, name)).text = value
    return answer, etree.tostring(env, xml_declaration=True, encoding="UTF-8")


def soap_fault(message):
    env = etree.Element("{%s}Envelope" % SOAP_NS, nsmap={"soapenv": SOAP_NS})
    fault = etree.SubElement(etree.SubElement(env, "{%s}Body" % SOAP_NS), "{%s}Fault" % SOAP_NS)
    etree.SubElement(fault, "faultcode").text = "soapenv:Client"
    etree.SubElement(fault, "faultstring").text = message
    return etree.tostring(env, xml_declaration=True, encoding="UTF-8")


class Exchange:
    """One POST: the check of its envelope, the gateway's answer (bytes, or None to cut)."""

    def __init__(self, gateway, scenario, port_kind):
        self.gateway = gateway
        self.scenario = scenario
        self.writer = "chunks" if scenario == "chunks" else None  # how Handler writes the answer
        self.entry = {"time": now_iso(), "scenario": scenario, "port": port_kind, "operation": None,
                      "refId": None, "status": None, "statusText": None, "sha256": None, "kind": None,
                      "errors": [], "answered": True}

    def run(self, soap_action, body):
        try:
            env = etree.fromstring(body, PARSER)
        except etree.XMLSyntaxError as e:
            return self.fault("the request is not XML: %s" % e.msg)
        found = env.find("{%s}Body" % SOAP_NS) if env.tag == "{%s}Envelope" % SOAP_NS else None
        calls = children(found) if found is not None else []
        if len(calls) != 1 or etree.QName(calls[0]).namespace != GATE_NS:
            return self.fault("not a SOAP 1.1 envelope with one operation of the gateway in its Body")
        call = calls[0]
        operation = local(call)
        self.entry["operation"] = operation
        if operation not in ("sendDocument", "sendUnsignDocument", "requestUPO"):
            return self.fault("operation %s is not served here" % operation)
        problems = []
        error = self.gateway.schemas.errors(self.gateway.schemas.gate, standalone(call))
        if error:
            problems.append("Body fails GateService.xsd: " + error)
        if (soap_action or "").strip().strip('"') != "urn:" + operation:
            problems.append("SOAPAction %r is not urn:%s" % (soap_action, operation))
        if problems:
            self.entry["errors"] = problems
            return self.answer(operation, None, 100, TEXTS[100])
        if operation == "requestUPO":
            return self.request_upo(call)
        data = base64.b64decode("".join(call.findtext("{%s}document" % GATE_NS).split()))
        ref_id, status, text, cut = self.gateway.send(self.scenario, operation, data, self.entry)
        if cut == "cut":
            return self.cut(ref_id, status, text)
        if cut:
            return self.hostile(operation, cut, ref_id, status, text)
        return self.answer(operation, ref_id, status, text)

    def request_upo(self, call):
        ref_id = collapse(call.findtext("{%s}refId" % GATE_NS))
        status, text, upo, cut = self.gateway.request_upo(self.scenario, ref_id, self.entry)
        self.entry["refId"] = ref_id
        if cut:
            return self.cut(ref_id, None, None)
        return self.answer("requestUPO", None, status, text, upo)

    def hostile(self, operation, kind, ref_id, status, text):
        """The first send of a document registered and answered with what no client can read
        as the gateway's answer (or, norefid, an answer without its reference number)."""
        self.entry.update(refId=ref_id, status=status, statusText=text, answered=False, hostile=kind)
        if kind in NETWORK_SENDS:
            # The valid answer, written by Handler.write_slowly; the client is expected to
            # give up before its end ("answered": false).
            self.writer = kind
            answered = self.answer(operation, ref_id, status, text)
            self.entry["answered"] = False
            return answered
        if kind == "empty200":
            return 200, b""
        if kind == "html":
            return 200, (b"<!DOCTYPE html><html><head><title>Przerwa techniczna</title></head>"
                         b"<body><h1>Serwis chwilowo niedost\xc4\x99pny</h1></body></html>"), "text/html; charset=UTF-8"
        if kind == "fault":
            return 500, soap_fault("Internal error, request id %s" % secrets.token_hex(4))
        # norefid: a well-formed answer of the operation, its refId left out
        answered = self.answer(operation, None, status, text)
        self.entry["refId"] = ref_id
        return answered

    def cut(self, ref_id, status, text):
        self.entry.update(refId=ref_id, status=status, statusText=text, answered=False)
        return 0, None

    def answer(self, operation, ref_id, status, text, upo=None):
        self.entry.update(refId=ref_id if operation != "requestUPO" else self.entry["refId"], status=status,
                          statusText=text)
        fields = ([("refId", ref_id)] if ref_id else []) + [("status", str(status)), ("statusOpis", text)]
        element, data = soap_answer(operation, fields, upo)
        error = self.gateway.schemas.errors(self.gateway.schemas.gate, standalone(element))
        if error:
            raise RuntimeError("the stand-in's own answer fails GateService.xsd: " + error)
        return 200, data

    def fault(self, message):
        self.entry.update(status=None, statusText="SOAP Fault", errors=[message])
        return 500, soap_fault(message)


# ---------------------------------------------------------------------------------------
# HTTPS


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "vat7-gateway-standin"
    sys_version = ""
    # The headers and the body go out as two writes (two TLS records): without TCP_NODELAY
    # the second waits for the client's delayed acknowledgement of the first, some 40 ms
    # added to every answer of a kept connection.
    disable_nagle_algorithm = True

    def setup(self):
        self.request.settimeout(30)
        self.request.do_handshake()
        super().setup()

    def handle(self):
        try:
            super().handle()
        except (ssl.SSLError, ConnectionError, socket.timeout, OSError):
            self.close_connection = True

    def log_message(self, fmt, *args):
        self.server.log("%s %s" % (self.server.port_kind, fmt % args))

    def read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            parts = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(parts)
                parts.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or "0")
        return self.rfile.read(length)

    def reply(self, code, data, content_type="text/xml; charset=UTF-8"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def reply_chunked(self, code, data, content_type):
        """chunks: the answer as one-byte chunks, the body padded with whitespace after its
        root element to CHUNKED_BODY bytes; written in pieces of an odd size, so that the
        chunks' framing falls across the TLS records."""
        data += b"\n" * max(0, CHUNKED_BODY - len(data))
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        framed = b"".join(b"1\r\n" + data[i:i + 1] + b"\r\n" for i in range(len(data))) + b"0\r\n\r\n"
        for at in range(0, len(framed), 4093):
            self.wfile.write(framed[at:at + 4093])

    def write_slowly(self, kind, code, data, content_type):
        """trickle and endlessbody: writes until the answer ends (trickle), the client goes
        (a failed write) or ENDLESS_LIMIT_SECONDS pass, so that no writer thread outlives
        its client; logs which of them ended it. The connection is closed after it."""
        self.close_connection = True
        started = time.monotonic()
        written = 0
        try:
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            if kind == "trickle":
                self.send_header("Content-Length", str(len(data)))
            else:
                self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            if kind == "trickle":
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    written += 1
                    time.sleep(TRICKLE_SECONDS)
                ended = "the answer written"
            else:
                # The answer without its closing Envelope tag, then whitespace for ever.
                head = data[:data.rindex(b"</")]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(head), head))
                written += len(head)
                while time.monotonic() - started < ENDLESS_LIMIT_SECONDS:
                    time.sleep(ENDLESS_SECONDS)
                    self.wfile.write(b"10\r\n" + b" " * 15 + b"\n\r\n")
                    written += 16
                ended = "its time limit"
        except (ssl.SSLError, ConnectionError, socket.timeout, OSError) as e:
            ended = "the client gone (%s)" % type(e).__name__
        self.log_message("%s ended after %d body bytes in %.1f s: %s", kind, written,
                         time.monotonic() - started, ended)

    def do_GET(self):
        self.reply(405, b"POST a SOAP request\n", "text/plain")

    def do_POST(self):
        match = SCENARIO_RE.match(self.path.split("?")[0])
        body = self.read_body()
        arrived = time.monotonic()
        if match is None:
            self.reply(404, b"no such scenario; the path is /<scenario>/uslugi/dokumenty\n" +
                       SCENARIOS.encode(), "text/plain")
            return
        scenario = match.group(1)
        exchange = Exchange(self.server.gateway, scenario, self.server.port_kind)
        try:
            code, data, *content_type = exchange.run(self.headers.get("SOAPAction"), body)
        except Exception as e:  # a fault of the stand-in itself: said, never hidden
            exchange.entry["errors"].append("stand-in fault: %s" % e)
            self.server.gateway.record(exchange.entry)
            self.reply(500, soap_fault("stand-in fault"))
            return
        self.server.gateway.record(exchange.entry)
        if data is None:
            self.close_connection = True
            self.log_message("cut after reading %d bytes", len(body))
            return
        delay = SLOW_SECONDS if scenario == "slow" else (
            int(scenario[5:]) / 1000.0 if scenario.startswith("delay") else 0)
        if delay:
            # The gateway's own time: the checks above count in it, as a real gateway's
            # processing does, so the stand-in's work on the same processors does not add
            # to the delay asked for.
            time.sleep(max(0.0, delay - (time.monotonic() - arrived)))
        if exchange.writer == "chunks":
            self.reply_chunked(code, data, *(content_type or ["text/xml; charset=UTF-8"]))
        elif exchange.writer:
            self.write_slowly(exchange.writer, code, data, *(content_type or ["text/xml; charset=UTF-8"]))
        else:
            self.reply(code, data, *content_type)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, context, gateway, port_kind, log):
        self.context = context
        self.gateway = gateway
        self.port_kind = port_kind
        self.log = log
        super().__init__(("127.0.0.1", port), Handler)

    def get_request(self):
        sock, addr = super().get_request()
        # The handshake runs in the connection's own thread (Handler.setup).
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        self.log("%s connection error: %s" % (self.port_kind, sys.exc_info()[1]))


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    return context


def watch_parent():
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def write_ready(state, info):
    path = os.path.join(state, "ready.json")
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(info, f, indent=1)
    os.replace(path + ".tmp", path)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__, epilog=SCENARIOS,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--state", required=True, help="directory for the PKI, ready.json, requests.jsonl")
    parser.add_argument("--port", type=int, default=0, help="port with the test CA's certificate (0: any)")
    parser.add_argument("--untrusted-port", type=int, default=0, help="port with another CA's certificate")
    parser.add_argument("--processing", default="301,302",
                        help="statuses requestUPO answers before the outcome (comma separated, may be empty)")
    parser.add_argument("--token", action="store_true",
                        help="also make the SoftHSM2 token (about a second more); without it the token keys of "
                             "ready.json are empty")
    parser.add_argument("--exit-with-parent", action="store_true", help="exit when the parent process ends")
    args = parser.parse_args()
    if args.exit_with_parent:
        watch_parent()
    state = os.path.abspath(args.state)
    os.makedirs(state, exist_ok=True)
    os.chmod(state, 0o700)
    work = os.path.join(state, "work")
    os.makedirs(work, exist_ok=True)
    started = time.monotonic()
    pki = Pki(state, args.token)
    loaded = {}
    loader = threading.Thread(target=lambda: loaded.update(schemas=Schemas()))
    loader.start()
    pki.make()
    loader.join()
    schemas = loaded["schemas"]
    processing = [int(s) for s in args.processing.split(",") if s.strip()]
    checker = Checker(schemas, pki.path("ca.pem"), work)
    upo_maker = UpoMaker(schemas, pki.path("server.key"), pki.path("server.pem"), work)
    gateway = Gateway(state, schemas, checker, upo_maker, processing)
    log_lock = threading.Lock()

    def log(line):
        with log_lock, open(os.path.join(state, "standin.log"), "a", encoding="utf-8") as f:
            f.write("%s %s\n" % (now_iso(), line))

    trusted = Server(args.port, tls_context(pki.path("server.pem"), pki.path("server.key")), gateway,
                     "trusted", log)
    untrusted = Server(args.untrusted_port, tls_context(pki.path("untrusted.pem"), pki.path("server.key")),
                       gateway, "untrusted", log)
    for server in (trusted, untrusted):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    info = {"port": trusted.server_address[1], "untrusted_port": untrusted.server_address[1], "pid": os.getpid(),
            "state": state, "requests": os.path.join(state, "requests.jsonl"),
            "processing": processing, "startup_seconds": round(time.monotonic() - started, 3)}
    info.update(pki.ready())
    path = write_ready(state, info)
    print("gateway stand-in ready: %s" % path, flush=True)
    log("ready in %.2f s" % info["startup_seconds"])
    threading.Event().wait()


if __name__ == "__main__":
    main()
