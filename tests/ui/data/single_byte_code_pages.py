#!/usr/bin/env python3
"""Writes single_byte_code_pages.txt: bytes 0x80-0xFF of the single-byte code
pages the RTF reader knows, as Python's codecs read them. Python generates
those codecs from the Unicode consortium's mapping tables (MAPPINGS/VENDORS/
MICSFT/WINDOWS/CP125x.TXT, MICSFT/PC/CP*.TXT, APPLE/ROMAN.TXT; see the first
line of each module under Lib/encodings), so the reference owes nothing to
the iconv converters the reader uses. Run at development time:

    python3 single_byte_code_pages.py > single_byte_code_pages.txt
"""
import codecs

CODE_PAGES = {
    437: "cp437", 737: "cp737", 775: "cp775", 819: "latin_1", 850: "cp850",
    852: "cp852", 855: "cp855", 857: "cp857", 860: "cp860", 861: "cp861",
    862: "cp862", 863: "cp863", 864: "cp864", 865: "cp865", 866: "cp866",
    869: "cp869", 874: "cp874", 1250: "cp1250", 1251: "cp1251",
    1252: "cp1252", 1253: "cp1253", 1254: "cp1254", 1255: "cp1255",
    1256: "cp1256", 1257: "cp1257", 1258: "cp1258", 10000: "mac_roman",
}

print("# Bytes 0x80-0xFF by code page, from Python's codecs "
      "(see single_byte_code_pages.py); ---- where the code page defines no character.")
print("# code page, first byte of the row, then its 16 characters")
for code_page, codec in CODE_PAGES.items():
    codecs.lookup(codec)
    for row in range(0x80, 0x100, 16):
        units = []
        for byte in range(row, row + 16):
            try:
                text = bytes([byte]).decode(codec)
            except UnicodeDecodeError:
                text = ""
            units.append("%04X" % ord(text) if len(text) == 1 else "----")
        print("%d %02X %s" % (code_page, row, " ".join(units)))
