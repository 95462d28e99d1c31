#!/usr/bin/env python3
"""Writes src/text/nearest_form_table.inc from Python's Unicode database.

Each row: a character, the form with one mark fewer (when that is one
character of its own), and the plain ASCII form. Rows typed by hand below
cover letters and signs that have no decomposition.
"""
import sys
import unicodedata

HAND = {
    "Ł": "L", "ł": "l", "Ø": "O", "ø": "o", "Đ": "D", "đ": "d", "Ð": "D", "ð": "d",
    "Ħ": "H", "ħ": "h", "Ŧ": "T", "ŧ": "t", "ı": "i", "ĸ": "k", "Œ": "OE", "œ": "oe",
    "Æ": "AE", "æ": "ae", "Þ": "TH", "þ": "th", "ß": "ss", "ẞ": "SS", "ƒ": "f",
    "Ŋ": "N", "ŋ": "n", "Ɓ": "B", "ƀ": "b", "Ƶ": "Z", "ƶ": "z", "Ɨ": "I", "ɨ": "i",
    "‐": "-", "‑": "-", "‒": "-", "–": "-", "—": "-", "―": "-", "−": "-",
    "‘": "'", "’": "'", "‚": "'", "‛": "'", "′": "'", "ʼ": "'", "´": "'", "`": "'",
    "“": '"', "”": '"', "„": '"', "‟": '"', "″": '"', "¨": '"',
    "‹": "<", "›": ">", "«": "<<", "»": ">>", "…": "...", "•": "*", "·": ".",
    "†": "+", "‡": "+", "€": "EUR", "£": "GBP", "¥": "JPY", "¢": "c", "¤": "?",
    "™": "TM", "©": "(C)", "®": "(R)", "°": "o", "×": "x", "÷": "/", "¦": "|",
    "¸": ",", "¯": "-", "¬": "-", "§": "S", "¶": "P", "¡": "!", "¿": "?",
    "¼": "1/4", "½": "1/2", "¾": "3/4", "±": "+-", "µ": "u", "ª": "a", "º": "o",
    "\u00ad": "", "\u200b": "", "\u200c": "", "\u200d": "", "\u2060": "", "\ufeff": "",
    "\u00a0": " ", "\u202f": " ", "\u205f": " ", "\u3000": " ",
    "№": "No", "‰": "o/oo", "₽": "RUB", "₴": "UAH", "₹": "INR", "₺": "TRY", "₩": "KRW",
}


def ascii_form(char):
    if char in HAND:
        return HAND[char]
    decomposed = unicodedata.normalize("NFKD", char)
    plain = "".join(c for c in decomposed if not unicodedata.combining(c))
    if plain and all(0x20 <= ord(c) < 0x7F for c in plain) and plain != char:
        if plain.strip() == "" and char.strip() != "":
            return None
        return plain
    return None


def near_form(char):
    decomposed = unicodedata.normalize("NFD", char)
    marks = [c for c in decomposed[1:] if unicodedata.combining(c)]
    if len(marks) < 2:
        return ""
    # Of the letters with one of its marks, one that Latin-1 has: the code
    # pages of printers hold those most often.
    fewer = [unicodedata.normalize("NFC", decomposed[0] + mark) for mark in marks]
    fewer = [form for form in fewer if len(form) == 1 and form != char]
    fewer.sort(key=lambda form: not 0xC0 <= ord(form) <= 0xFF)
    return fewer[0] if fewer else ""


def escaped(text):
    out = ""
    after_hex = False
    for byte in text.encode("utf-8"):
        plain = 0x20 <= byte < 0x7F and chr(byte) not in '"\\?'
        if plain and after_hex and chr(byte) in "0123456789abcdefABCDEF":
            out += '" "'  # a hex escape takes every hex digit after it
        out += chr(byte) if plain else "\\x%02X" % byte
        after_hex = not plain
    return '"' + out + '"'


def main():
    rows = []
    for code in range(0xA0, 0x10000):
        if 0xD800 <= code <= 0xDFFF:
            continue
        char = chr(code)
        plain = ascii_form(char)
        if plain is None:
            continue
        rows.append("    {0x%04X, %s, %s}," % (code, escaped(near_form(char)), escaped(plain)))
    sys.stdout.write("// Made by scripts/make_nearest_forms.py (Unicode %s); edit that instead.\n"
                     % unicodedata.unidata_version)
    sys.stdout.write("\n".join(rows) + "\n")


main()
