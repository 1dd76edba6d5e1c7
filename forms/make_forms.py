#!/usr/bin/env python3
"""Writes the form templates VAT-7(16)-1.7TF, VAT-7(16)-2.7TF, VAT-7(17)-1.7TF and
VAT-7(17)-2.7TF: the two pages of the VAT-7 form as drawing commands.

A page is laid out in template units, two to the millimetre: 560 units high and 370 wide,
so that the preview panel (two thirds as wide as it is high) shows the whole width.

    python3 forms/make_forms.py [OUTPUT_DIR]      (default: the directory of this script)

Text is fitted into its cell by the drawing, which widens a cell by a third of its
height above and below. Every text line therefore sits in a slot of 7 units with a
nominal cell of 4 (13 and 8 px at a 1000-pixel preview), and long descriptions are
wrapped here, measured with the metrics of Liberation Sans (the face "Arial CE" is drawn
in), so that all labels come out the same size instead of each shrinking on its own.
"""

import os
import struct
import sys

# ----------------------------------------------------------------------------------
# Text measurement


class FontMetrics:
    """Advance widths and the character cell of a TrueType face (cmap format 4)."""

    def __init__(self, path):
        data = open(path, "rb").read()
        count = struct.unpack(">H", data[4:6])[0]
        tables = {}
        for i in range(count):
            tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            tables[tag.decode("latin-1")] = offset
        head = tables["head"]
        self.units = struct.unpack(">H", data[head + 18:head + 20])[0]
        hhea = tables["hhea"]
        ascent, descent = struct.unpack(">hh", data[hhea + 4:hhea + 8])
        self.cell = (ascent - descent) / self.units  # cell height per em
        metrics = struct.unpack(">H", data[hhea + 34:hhea + 36])[0]
        hmtx = tables["hmtx"]
        self.advances = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0] for i in range(metrics)]
        cmap = tables["cmap"]
        subtables = struct.unpack(">H", data[cmap + 2:cmap + 4])[0]
        sub = None
        for i in range(subtables):
            platform, encoding, offset = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
            if platform == 3 and encoding == 1:
                sub = cmap + offset
        segments = struct.unpack(">H", data[sub + 6:sub + 8])[0] // 2
        n = 2 * segments

        def array(start, fmt):
            return struct.unpack(">%d%s" % (segments, fmt), data[start:start + n])

        self.ends = array(sub + 14, "H")
        self.starts = array(sub + 16 + n, "H")
        self.deltas = array(sub + 16 + 2 * n, "h")
        self.range_pos = sub + 16 + 3 * n
        self.ranges = array(self.range_pos, "H")
        self.data = data

    def glyph(self, ch):
        c = ord(ch)
        for i, end in enumerate(self.ends):
            if c > end or c < self.starts[i]:
                continue
            if self.ranges[i] == 0:
                return (c + self.deltas[i]) & 0xFFFF
            at = self.range_pos + 2 * i + self.ranges[i] + 2 * (c - self.starts[i])
            g = struct.unpack(">H", self.data[at:at + 2])[0]
            return (g + self.deltas[i]) & 0xFFFF if g else 0
        return 0

    def width(self, text, cell_height):
        """The width of text whose character cell is cell_height high."""
        em = cell_height / self.cell
        total = 0
        for ch in text:
            g = self.glyph(ch)
            total += self.advances[min(g, len(self.advances) - 1)]
        return total / self.units * em


FONT_DIRS = ["/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"]


def load_font(name):
    for d in FONT_DIRS:
        path = os.path.join(d, name)
        if os.path.exists(path):
            return FontMetrics(path)
    sys.exit("make_forms: %s not found (Debian package fonts-liberation2)" % name)


REGULAR = load_font("LiberationSans-Regular.ttf")
BOLD = load_font("LiberationSans-Bold.ttf")

# The share of a cell's width a wrapped line may take: room for the rounding of the
# drawing and for faces a little wider than the one measured here.
FILL = 0.95


def text_width(text, nominal, bold=False):
    return (BOLD if bold else REGULAR).width(text, nominal * 5 / 3)


def wrap(text, width, nominal=4, bold=False):
    """Splits text into lines that fit width at the given nominal cell height."""
    lines, current = [], ""
    for word in text.split(" "):
        candidate = word if not current else current + " " + word
        if current and text_width(candidate, nominal, bold) > width * FILL:
            lines.append(current)
            current = word
        else:
            current = candidate
    if current:
        lines.append(current)
    return lines


# ----------------------------------------------------------------------------------
# Colours: six hexadecimal digits, blue first (grey is the same either way).

PAGE = "DEDEDE"     # the form's background
BAR = "C4C4C4"      # section headings
WHITE = "FFFFFF"    # fields the taxpayer fills in ("pola jasne")
OFFICE = "A9A9A9"   # fields the tax office fills in ("pola ciemne")
UNUSED = "B4B4B4"   # cells of the amount columns without a field

LEFT, RIGHT = 0, 370
SLOT = 7            # one line of text
NOMINAL = 4         # its nominal cell


class Page:
    def __init__(self):
        self.boxes = []     # boxes that texts lie on, in drawing order
        self.fillers = []   # boxes no text starts in; drawn after the others
        self.texts = []
        self.lines = []

    def box(self, top, bottom, left, right, colour):
        self.boxes.append("K %03d %03d %03d %03d %s" % (top, bottom, left, right, colour))

    def filler(self, top, bottom, left, right, colour):
        self.fillers.append("K %03d %03d %03d %03d %s" % (top, bottom, left, right, colour))

    def cell(self, letter, top, bottom, left, right, text):
        if text:
            self.texts.append("%s %03d %03d %03d %03d %s" % (letter, top, bottom, left, right, text))

    def line(self, top, bottom, left, right, kind="L"):
        self.lines.append("%s %03d %03d %03d %03d" % (kind, top, bottom, left, right))

    def frame(self, top, bottom, left, right):
        self.line(top, top, left, right)
        self.line(bottom, bottom, left, right)
        self.line(top, bottom, left, left)
        self.line(top, bottom, right, right)

    def text(self, y, left, right, text, letter="T", nominal=NOMINAL):
        """One line of text in the slot that starts at y (slot height 5/3 nominal + 1)."""
        top = y + (nominal + 2) // 3
        self.cell(letter, top, top + nominal, left, right, text)

    def para(self, y, left, right, text, letter="T", nominal=NOMINAL):
        """Wrapped text from y; gives the y below it."""
        slot = slot_of(nominal)
        for line in wrap(text, right - left, nominal, letter in "ctp"):
            self.text(y, left, right, line, letter, nominal)
            y += slot
        return y

    def centred(self, top, bottom, left, right, text, letter, nominal):
        """A cell of the given nominal height, centred between top and bottom."""
        t = top + (bottom - top - nominal) // 2
        self.cell(letter, t, t + nominal, left, right, text)

    def commands(self):
        return self.boxes + self.fillers + self.texts + self.lines


def slot_of(nominal):
    return (5 * nominal + 2) // 3 + 1


# ----------------------------------------------------------------------------------
# Pieces of the form

AMOUNT = 5  # nominal height of an amount


def section(page, y, title, height=10):
    page.box(y, y + height, LEFT + 2, RIGHT - 2, BAR)
    page.text(y + (height - slot_of(5)) // 2, LEFT + 4, RIGHT - 4, title, "t", 5)
    page.line(y, y, LEFT + 2, RIGHT - 2)
    return y + height


def subsection(page, y, title):
    height = SLOT + 2
    page.box(y, y + height, LEFT + 2, RIGHT - 2, BAR)
    page.text(y + 1, LEFT + 6, RIGHT - 4, title, "t")
    page.line(y, y, LEFT + 2, RIGHT - 2)
    return y + height


def field_box(page, top, bottom, left, right, label, reference=None, letter="T", colour=WHITE,
              nominal=6, empty_text=""):
    """A field: a box with its number and caption at the top and its value below."""
    page.box(top, bottom, left, right, colour)
    y = top
    for line in wrap(label, right - left - 4):
        page.text(y, left + 2, right - 2, line)
        y += SLOT
    if reference:
        page.centred(y, bottom, left + 3, right - 3, "." + reference + "." + empty_text, letter, nominal)
    page.frame(top, bottom, left, right)
    return y


def checkbox(page, top, left, reference, caption, caption_right):
    """A square with the mark the reference names, and its caption to the right."""
    size = 8
    if reference:
        page.box(top, top + size, left, left + size, WHITE)
    else:
        page.filler(top, top + size, left, left + size, WHITE)
    if reference:
        page.centred(top, top + size, left, left + size, "." + reference + ".", "C", 5)
    page.frame(top, top + size, left, left + size)
    page.text(top, left + size + 2, caption_right, caption)


# Columns of the amount tables.
NUM_L, NUM_R = LEFT + 3, LEFT + 16
DESC_L, DESC_R = LEFT + 17, 238
COL1_L, COL1_R = 240, 304
COL2_L, COL2_R = 304, RIGHT - 2


def amount_cell(page, top, bottom, left, right, field):
    label = "%d." % field
    width = text_width(label, NOMINAL) + 2
    page.centred(top, bottom, left + 2, left + 2 + int(width + 1), label, "T", NOMINAL)
    page.centred(top, bottom, left + int(width) + 4, right - 3, ".K%d." % field, "P", AMOUNT)


def amount_rows(page, y, rows, number_width=True, min_height=9):
    """Rows of (number, description, first field, second field); gives the y below."""
    for number, description, first, second in rows:
        desc_left = DESC_L if number_width else NUM_L
        lines = wrap(description, DESC_R - desc_left)
        height = max(len(lines) * SLOT + 1, min_height)
        text_top = y + (height - len(lines) * SLOT) // 2
        if number:
            page.text(text_top, NUM_L, NUM_R, number, "t")
        for k, line in enumerate(lines):
            page.text(text_top + k * SLOT, desc_left, DESC_R, line)
        for (left, right), field in (((COL1_L, COL1_R), first), ((COL2_L, COL2_R), second)):
            if field is None:
                page.filler(y, y + height, left, right, UNUSED)
            else:
                amount_cell(page, y, y + height, left, right, field)
        y += height
        page.line(y, y, LEFT + 2, RIGHT - 2)
    return y


def column_heads(page, y, first, second, height=16):
    """Captions of the two amount columns, each a list of lines."""
    for left, right, lines in ((COL1_L, COL1_R, first), (COL2_L, COL2_R, second)):
        top = y + (height - len(lines) * SLOT) // 2
        for k, line in enumerate(lines):
            page.text(top + k * SLOT, left + 2, right - 2, line, "c")
    page.line(y + height, y + height, LEFT + 2, RIGHT - 2)
    return y + height


def amount_table(page, top, bottom):
    """The white amount columns under a table, and its vertical rules."""
    page.box(top, bottom, COL1_L, COL1_R, WHITE)
    page.box(top, bottom, COL2_L, COL2_R, WHITE)
    for x in (DESC_R + 2, COL1_R):
        page.line(top, bottom, x, x)


def footer(page, variant, number):
    page.text(551, RIGHT - 70, RIGHT - 4, "VAT-7(%s) %d/2" % (variant, number), "p")


# ----------------------------------------------------------------------------------
# The two variants. Variant 17 is the form for periods from August 2016; variant 16 is
# the one before it, without the tax on intra-Community purchases of motor fuels and the
# tax covered by a waiver of collection, which moves the later fields down.


class Variant:
    def __init__(self, name):
        self.name = name
        v17 = name == "17"
        self.law = ("(Dz. U. z 2016 r. poz. 710, z późn. zm.)" if v17
                    else "(Dz. U. z 2011 r. Nr 177, poz. 1054, z późn. zm.)")
        self.sales = [
            ("1.", "Dostawa towarów oraz świadczenie usług na terytorium kraju, zwolnione od podatku", 10, None),
            ("2.", "Dostawa towarów oraz świadczenie usług poza terytorium kraju", 11, None),
            ("2a.", "w tym świadczenie usług, o których mowa w art. 100 ust. 1 pkt 4 ustawy", 12, None),
            ("3.", "Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 0%", 13, None),
            ("3a.", "w tym dostawa towarów, o której mowa w art. 129 ustawy", 14, None),
            ("4.", "Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 5%", 15, 16),
            ("5.", "Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 7% albo 8%",
             17, 18),
            ("6.", "Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 22% albo 23%",
             19, 20),
            ("7.", "Wewnątrzwspólnotowa dostawa towarów", 21, None),
            ("8.", "Eksport towarów", 22, None),
            ("9.", "Wewnątrzwspólnotowe nabycie towarów", 23, 24),
            ("10.", "Import towarów podlegający rozliczeniu zgodnie z art. 33a ustawy", 25, 26),
            ("11.", "Import usług z wyłączeniem usług nabywanych od podatników podatku od wartości dodanej, "
                    "do których stosuje się art. 28b ustawy", 27, 28),
            ("12.", "Import usług nabywanych od podatników podatku od wartości dodanej, do których stosuje się "
                    "art. 28b ustawy", 29, 30),
            ("13.", "Dostawa towarów oraz świadczenie usług, dla których podatnikiem jest nabywca zgodnie z "
                    "art. 17 ust. 1 pkt 7 lub 8 ustawy (wypełnia dostawca)", 31, None),
            ("14.", "Dostawa towarów, dla których podatnikiem jest nabywca zgodnie z art. 17 ust. 1 pkt 5 "
                    "ustawy (wypełnia nabywca)", 32, 33),
            ("15.", "Dostawa towarów oraz świadczenie usług, dla których podatnikiem jest nabywca zgodnie z "
                    "art. 17 ust. 1 pkt 7 lub 8 ustawy (wypełnia nabywca)", 34, 35),
            ("16.", "Kwota podatku należnego od towarów i usług objętych spisem z natury, o którym mowa w "
                    "art. 14 ust. 5 ustawy", None, 36),
            ("17.", "Zwrot odliczonej lub zwróconej kwoty wydatkowanej na zakup kas rejestrujących, o którym "
                    "mowa w art. 111 ust. 6 ustawy", None, 37),
            ("18.", "Kwota podatku należnego od wewnątrzwspólnotowego nabycia środków transportu, wykazanego "
                    "w poz. 24, podlegająca wpłacie w terminie, o którym mowa w art. 103 ust. 3, w związku "
                    "z ust. 4 ustawy", None, 38),
        ]
        if v17:
            self.sales.append(
                ("19.", "Kwota podatku od wewnątrzwspólnotowego nabycia paliw silnikowych, podlegająca wpłacie "
                        "w terminach, o których mowa w art. 103 ust. 5a i 5b ustawy", None, 39))
            self.total = ("Razem (suma kwot z poz. 10, 11, 13, 15, 17, 19, 21, 22, 23, 25, 27, 29, 31, 32 i 34 "
                          "oraz suma kwot z poz. 16, 18, 20, 24, 26, 28, 30, 33, 35, 36 i 37, pomniejszona "
                          "o kwotę z poz. 38 i 39)", 40, 41)
        else:
            self.total = ("Razem (suma kwot z poz. 10, 11, 13, 15, 17, 19, 21, 22, 23, 25, 27, 29, 31, 32 i 34 "
                          "oraz suma kwot z poz. 16, 18, 20, 24, 26, 28, 30, 33, 35, 36 i 37, pomniejszona "
                          "o kwotę z poz. 38)", 39, 40)
        f = 42 if v17 else 41  # the carried-over excess, first field of page 2
        self.carried = f
        self.purchases = [
            ("", "Nabycie towarów i usług zaliczanych u podatnika do środków trwałych", f + 1, f + 2),
            ("", "Nabycie towarów i usług pozostałych", f + 3, f + 4),
        ]
        corrections = [
            ("", "Korekta podatku naliczonego od nabycia środków trwałych", None, f + 5),
            ("", "Korekta podatku naliczonego od pozostałych nabyć", None, f + 6),
        ]
        if v17:
            corrections += [
                ("", "Korekta podatku naliczonego, o której mowa w art. 89b ust. 1 ustawy", None, f + 7),
                ("", "Korekta podatku naliczonego, o której mowa w art. 89b ust. 4 ustawy", None, f + 8),
            ]
        else:
            corrections.append(
                ("", "Korekta podatku naliczonego, o której mowa w art. 89b ust. 1 i 4 ustawy", None, f + 7))
        deducted = corrections[-1][3] + 1  # total input tax
        summed = [f, f + 2, f + 4] + [row[3] for row in corrections]
        corrections.append(
            ("", "Razem kwota podatku naliczonego do odliczenia (suma kwot z poz. %s i %d)"
                 % (", ".join(str(k) for k in summed[:-1]), summed[-1]), None, deducted))
        self.corrections = corrections
        due = self.total[2]  # total tax due
        e = deducted + 1
        payable = e + 2
        rows = [
            ("", "Kwota wydatkowana na zakup kas rejestrujących, do odliczenia w danym okresie rozliczeniowym "
                 "(nie wyższa niż różnica kwot z poz. %d i %d)" % (due, deducted), None, e),
            ("", "Kwota podatku objęta zaniechaniem poboru (nie wyższa niż różnica kwot z poz. %d, %d i %d)"
                 % (due, deducted, e), None, e + 1),
            ("", "Kwota podatku podlegająca wpłacie do urzędu skarbowego (poz. %d – poz. %d – poz. %d – poz. %d; "
                 "0, gdy różnica jest ujemna)" % (due, deducted, e, e + 1), None, payable),
            ("", "Kwota wydatkowana na zakup kas rejestrujących, przysługująca do zwrotu w danym okresie "
                 "rozliczeniowym", None, payable + 1),
            ("", "Nadwyżka podatku naliczonego nad należnym (poz. %d – poz. %d + poz. %d, gdy poz. %d "
                 "przewyższa poz. %d)" % (deducted, due, payable + 1, deducted, due), None, payable + 2),
            ("", "Kwota do zwrotu na rachunek bankowy wskazany przez podatnika", None, payable + 3),
        ]
        self.settlement = rows
        self.refund_terms = (payable + 4, payable + 5, payable + 6)
        self.carry = payable + 7
        self.refund = payable + 3
        self.surplus = payable + 2
        self.payable = payable
        a = self.carry + 1
        self.activities = [(a + k, t) for k, t in enumerate(
            ["art. 119 ustawy", "art. 120 ust. 4 lub 5 ustawy", "art. 122 ustawy", "art. 136 ustawy"])]
        g = a + 4
        self.attachments = [
            (g, "Wniosek o zwrot podatku (VAT-ZZ)", "oZT", "oZN"),
            (g + 1, "Wniosek o przyspieszenie terminu zwrotu podatku (VAT-ZT)", "oPT", "oPN"),
            (g + 2, "Zawiadomienie o skorygowaniu podstawy opodatkowania oraz kwoty podatku należnego (VAT-ZD)",
             "oST", "oSN"),
        ]
        self.zd_count = g + 3
        h = g + 4
        self.person = [(h, "Imię"), (h + 1, "Nazwisko")]
        if v17:
            self.person.append((h + 2, "Adres e-mail"))
            h += 3
        else:
            self.person += [(h + 2, "Adres e-mail"), (h + 3, "Numer faksu")]
            h += 4
        self.telephone, self.date, self.signature = h, h + 1, h + 2
        self.office = (h + 3, h + 4, h + 5)


# ----------------------------------------------------------------------------------
# Page 1


def page_one(v):
    p = Page()
    p.box(0, 558, LEFT, RIGHT, PAGE)
    y = 2
    y = p.para(y, LEFT + 3, RIGHT - 3, "POLA JASNE WYPEŁNIA PODATNIK, POLA CIEMNE WYPEŁNIA URZĄD. WYPEŁNIĆ NA "
               "MASZYNIE, KOMPUTEROWO LUB RĘCZNIE, DUŻYMI, DRUKOWANYMI LITERAMI, CZARNYM LUB NIEBIESKIM KOLOREM.")
    y += 1
    # 1. NIP, 2. document number, 3. status
    top = y
    field_box(p, top, top + 20, LEFT + 2, 200, "1. Identyfikator podatkowy NIP podatnika", "NIP", "C", nominal=7)
    field_box(p, top, top + 20, 202, 284, "2. Nr dokumentu", colour=OFFICE)
    field_box(p, top, top + 20, 286, RIGHT - 2, "3. Status", colour=OFFICE)
    y = top + 22
    # Title and period
    p.centred(y, y + 22, LEFT + 3, 74, "VAT-7", "t", 10)
    p.text(y + 2, 78, 206, "DEKLARACJA DLA PODATKU", "c", 5)
    p.text(y + 11, 78, 206, "OD TOWARÓW I USŁUG", "c", 5)
    p.centred(y, y + 22, 206, 220, "za", "C", 5)
    field_box(p, y, y + 22, 222, 278, "4. Miesiąc", "Mie", "C", nominal=7)
    field_box(p, y, y + 22, 280, RIGHT - 2, "5. Rok", "Rok", "C", nominal=7)
    y += 24
    # Legal basis
    for caption, text in (
            ("Podstawa prawna:", "Art. 99 ust. 1 ustawy z dnia 11 marca 2004 r. o podatku od towarów i usług %s, "
                                 "zwanej dalej „ustawą”." % v.law),
            ("Składający:", "Podatnicy, o których mowa w art. 15 ustawy, obowiązani do składania deklaracji "
                            "za okresy miesięczne zgodnie z art. 99 ust. 1 ustawy.")):
        p.text(y, LEFT + 3, 72, caption, "t")
        y = p.para(y, 74, RIGHT - 3, text)
    y += 1
    p.line(y, y, LEFT + 2, RIGHT - 2, "G")
    y += 2
    # A
    y = section(p, y, "A. MIEJSCE I CEL SKŁADANIA DEKLARACJI")
    top = y
    field_box(p, top, top + 26, LEFT + 2, 184, "6. Urząd skarbowy, do którego adresowana jest deklaracja",
              "KUS", "C", nominal=6)
    p.box(top, top + 26, 186, RIGHT - 2, WHITE)
    p.para(top, 188, RIGHT - 4, "7. Cel złożenia formularza (zaznaczyć właściwy kwadrat):")
    checkbox(p, top + 16, 190, "z\u0142d", "1. złożenie deklaracji", 276)
    checkbox(p, top + 16, 278, "kor", "2. korekta deklaracji 1)", RIGHT - 4)
    p.frame(top, top + 26, 186, RIGHT - 2)
    y = top + 27
    # B
    y = section(p, y, "B. DANE IDENTYFIKACYJNE PODATNIKA")
    y = p.para(y, LEFT + 4, RIGHT - 4, "* – dotyczy podmiotów niebędących osobami fizycznymi     "
               "** – dotyczy podmiotów będących osobami fizycznymi")
    top = y
    p.box(top, top + 18, LEFT + 2, RIGHT - 2, WHITE)
    p.text(top, LEFT + 4, 320, "8. Rodzaj podatnika (zaznaczyć właściwy kwadrat):")
    checkbox(p, top + 8, 10, "pno", "1. podatnik niebędący osobą fizyczną", 190)
    checkbox(p, top + 8, 200, "osf", "2. osoba fizyczna", 310)
    p.centred(top + 8, top + 16, 312, RIGHT - 5, ".K8.", "P", AMOUNT)
    p.frame(top, top + 18, LEFT + 2, RIGHT - 2)
    top += 19
    field_box(p, top, top + 20, LEFT + 2, RIGHT - 2,
              "9. Nazwa pełna, REGON * / Nazwisko, pierwsze imię, data urodzenia **", None)
    p.centred(top + SLOT, top + 20, LEFT + 6, 320, ".NIU.", "T", 6)
    p.centred(top + SLOT, top + 20, 322, RIGHT - 5, ".K9.", "P", AMOUNT)
    y = top + 21
    # C
    y = section(p, y, "C. ROZLICZENIE PODATKU NALEŻNEGO")
    table_top = y
    y = column_heads(p, y, ["Podstawa", "opodatkowania w zł"], ["Podatek należny", "w zł"])
    y = amount_rows(p, y, v.sales)
    description, first, second = v.total
    y = amount_rows(p, y, [("", description, first, second)], number_width=False)
    amount_table(p, table_top, y)
    p.frame(table_top, y, LEFT + 2, RIGHT - 2)
    y += 2
    y = p.para(y, LEFT + 3, RIGHT - 3, "1) Zgodnie z art. 81 ustawy z dnia 29 sierpnia 1997 r. – Ordynacja "
               "podatkowa skorygowanie deklaracji następuje poprzez złożenie korekty deklaracji.")
    footer(p, v.name, 1)
    if y > 551:
        sys.exit("make_forms: page 1 of variant %s runs to %d" % (v.name, y))
    return p


# ----------------------------------------------------------------------------------
# Page 2


def single_rows(page, y, rows):
    """Rows without a row number, a little taller than those of page 1."""
    return amount_rows(page, y, rows, number_width=False, min_height=11)


def page_two(v):
    p = Page()
    p.box(0, 558, LEFT, RIGHT, PAGE)
    y = 2
    p.text(y, LEFT + 3, 200, "VAT-7(%s)" % v.name, "t")
    y += SLOT + 1
    # D
    y = section(p, y, "D. ROZLICZENIE PODATKU NALICZONEGO")
    y = subsection(p, y, "D.1. PRZENIESIENIA")
    top = y
    y = single_rows(p, y, [("", "Kwota nadwyżki z poprzedniej deklaracji", None, v.carried)])
    amount_table(p, top, y)
    y = subsection(p, y, "D.2. NABYCIE TOWARÓW I USŁUG ORAZ PODATEK NALICZONY Z UWZGLĘDNIENIEM KOREKT")
    top = y
    y = column_heads(p, y, ["Wartość netto", "w zł"], ["Podatek naliczony", "w zł"])
    y = single_rows(p, y, v.purchases)
    amount_table(p, top, y)
    y = subsection(p, y, "D.3. PODATEK NALICZONY – DO ODLICZENIA (w zł)")
    top = y
    y = single_rows(p, y, v.corrections)
    amount_table(p, top, y)
    # E
    y = section(p, y, "E. OBLICZENIE WYSOKOŚCI ZOBOWIĄZANIA PODATKOWEGO LUB KWOTY ZWROTU (w zł)")
    top = y
    y = single_rows(p, y, v.settlement)
    amount_table(p, top, y)
    # The refund terms: three amounts side by side.
    height = 2 * SLOT + 2
    p.text(y + 1, NUM_L, 108, "w tym kwota do zwrotu")
    p.text(y + 1 + SLOT, NUM_L, 108, "w terminie:")
    cells = [(110, 196), (196, 282), (282, RIGHT - 2)]
    for (left, right), field, days in zip(cells, v.refund_terms, ("25 dni", "60 dni", "180 dni")):
        p.box(y, y + height, left, right, WHITE)
        p.text(y + 1, left + 2, right - 2, "%d. %s" % (field, days))
        p.centred(y + SLOT, y + height, left + 3, right - 3, ".K%d." % field, "P", AMOUNT)
        p.frame(y, y + height, left, right)
    y += height
    p.line(y, y, LEFT + 2, RIGHT - 2)
    top = y
    y = single_rows(p, y, [("", "Kwota do przeniesienia na następny okres rozliczeniowy (poz. %d – poz. %d)"
                            % (v.surplus, v.refund), None, v.carry)])
    amount_table(p, top, y)
    # F
    y = section(p, y, "F. INFORMACJE DODATKOWE")
    top = y
    bottom = top + SLOT + 2 * 12 + 3
    p.box(top, bottom, LEFT + 2, RIGHT - 2, WHITE)
    y = p.para(y, LEFT + 4, RIGHT - 4, "Podatnik wykonywał w okresie rozliczeniowym czynności, o których mowa w:")
    for k, (field, text) in enumerate(v.activities):
        left = LEFT + 6 + (k % 2) * 182
        row = y + 2 + (k // 2) * 12
        p.text(row, left, left + 118, "%d. %s" % (field, text))
        checkbox(p, row, left + 122, None, "1. tak", left + 176)
    y = bottom
    p.frame(top, y, LEFT + 2, RIGHT - 2)
    # G
    y = section(p, y, "G. INFORMACJE O ZAŁĄCZNIKACH")
    top = y
    for field, what, yes, no in v.attachments:
        lines = wrap("%d. Do niniejszej deklaracji dołączono %s" % (field, what), 250)
        height = max(len(lines) * SLOT + 2, 14)
        p.box(y, y + height, LEFT + 2, RIGHT - 2, WHITE)
        for k, line in enumerate(lines):
            p.text(y + 1 + k * SLOT, LEFT + 4, 256, line)
        checkbox(p, y + (height - 8) // 2, 262, yes, "1. tak", 312)
        checkbox(p, y + (height - 8) // 2, 316, no, "2. nie", RIGHT - 4)
        y += height
        p.line(y, y, LEFT + 2, RIGHT - 2)
    lines = wrap("%d. Jeżeli w poz. %d zaznaczono kwadrat nr 1, należy podać liczbę załączników VAT-ZD"
                 % (v.zd_count, v.zd_count - 1), 250)
    height = len(lines) * SLOT + 2
    p.box(y, y + height, LEFT + 2, RIGHT - 2, WHITE)
    for k, line in enumerate(lines):
        p.text(y + 1 + k * SLOT, LEFT + 4, 256, line)
    y += height
    p.frame(top, y, LEFT + 2, RIGHT - 2)
    p.line(top, y, 258, 258)
    # H
    y = section(p, y, "H. OŚWIADCZENIE I PODPIS PODATNIKA LUB OSOBY REPREZENTUJĄCEJ PODATNIKA")
    width = (RIGHT - 4) // len(v.person)
    for k, (field, caption) in enumerate(v.person):
        left = LEFT + 2 + k * width
        field_box(p, y, y + 20, left, left + width - 1 if k + 1 < len(v.person) else RIGHT - 2,
                  "%d. %s" % (field, caption))
    y += 21
    field_box(p, y, y + 26, LEFT + 2, 120, "%d. Telefon kontaktowy" % v.telephone, "oTe", "C")
    field_box(p, y, y + 26, 121, 246, "%d. Data wypełnienia (dzień – miesiąc – rok)" % v.date, "oDa", "C")
    field_box(p, y, y + 26, 247, RIGHT - 2, "%d. Podpis podatnika lub osoby reprezentującej podatnika"
              % v.signature)
    y += 28
    # I
    y = section(p, y, "I. ADNOTACJE URZĘDU SKARBOWEGO")
    remarks, clerk, clerk_signature = v.office
    field_box(p, y, y + 20, LEFT + 2, RIGHT - 2, "%d. Uwagi urzędu skarbowego" % remarks, colour=OFFICE)
    y += 21
    field_box(p, y, y + 18, LEFT + 2, 184, "%d. Identyfikator przyjmującego formularz" % clerk, colour=OFFICE)
    field_box(p, y, y + 18, 185, RIGHT - 2, "%d. Podpis przyjmującego formularz" % clerk_signature, colour=OFFICE)
    y += 21
    # Instructions
    p.text(y, LEFT + 3, 120, "Pouczenia", "t")
    y += SLOT
    y = p.para(y, LEFT + 3, RIGHT - 3, "W przypadku niewpłacenia w obowiązującym terminie kwoty z poz. %d lub "
               "wpłacenia jej w niepełnej wysokości niniejsza deklaracja stanowi podstawę do wystawienia tytułu "
               "wykonawczego zgodnie z przepisami ustawy z dnia 17 czerwca 1966 r. o postępowaniu egzekucyjnym "
               "w administracji." % v.payable)
    y = p.para(y, LEFT + 3, RIGHT - 3, "Za podanie nieprawdy lub zatajenie prawdy i przez to narażenie podatku "
               "na uszczuplenie grozi odpowiedzialność przewidziana w Kodeksie karnym skarbowym.")
    footer(p, v.name, 2)
    if y > 551:
        sys.exit("make_forms: page 2 of variant %s runs to %d" % (v.name, y))
    return p


def write(path, page):
    data = "".join(line + "\r\n" for line in page.commands()).encode("cp1250")
    with open(path, "wb") as out:
        out.write(data)
    return len(page.commands())


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name in ("16", "17"):
        v = Variant(name)
        for number, page in ((1, page_one(v)), (2, page_two(v))):
            if len(page.boxes) > 50:
                sys.exit("make_forms: more boxes under texts than the drawing keeps")
            count = write(os.path.join(out, "VAT-7(%s)-%d.7TF" % (name, number)), page)
            if count > 500:
                sys.exit("make_forms: page %d of variant %s has %d lines" % (number, name, count))


if __name__ == "__main__":
    main()
