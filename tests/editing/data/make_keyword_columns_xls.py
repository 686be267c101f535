#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes keyword_columns.xls, the .xls workbook of the column-deletion tests.

python3-xlwt writes cells, styles, widths, merged cells, formulas and frozen
panes; the records it cannot write (defined names, an auto-filter, a
conditional format, a data validation, a hyperlink) are added to its
workbook stream here, and the stream offsets that move are fixed up.

Run from this folder: /usr/bin/python3 make_keyword_columns_xls.py
"""
import struct
import xlwt
from xlwt.CompoundDoc import XlsDoc

wb = xlwt.Workbook(encoding="utf-8")
s1 = wb.add_sheet("Sheet1")
s2 = wb.add_sheet("Sheet2")

bold = xlwt.easyxf("font: bold on; pattern: pattern solid, fore_colour yellow")
money = xlwt.easyxf(num_format_str="0.00")
headers = ["编号", "金额甲", "电话", "金额乙", "引用", "合计", "姓 名"]
for c, h in enumerate(headers):
    s1.write(0, c, h, bold)
s1.write(1, 0, 1)
s1.write(1, 1, 10, money)
s1.write(1, 2, 20, bold)  # C2 styled unlike D2: D2 keeps its own style when it moves
s1.write(1, 3, 30, money)
s1.write(1, 4, xlwt.Formula("C2"))
s1.write(1, 5, xlwt.Formula("SUM(B2:D2)"))
s1.write(1, 6, "张三")
s1.write_merge(2, 2, 1, 3, "合并", bold)
s1.write(2, 5, xlwt.Formula("D3&\"x\""))
for r in range(3, 10):
    s1.write(r, 0, r + 1)
    s1.write(r, 2, "c%d" % (r + 1))
    s1.write(r, 3, r * 5)
    s1.write(r, 5, xlwt.Formula("B%d+D%d" % (r + 1, r + 1)))  # made shared below
s1.write_merge(11, 12, 2, 2, "竖合并")  # wholly inside column C
for c, w in enumerate([3000, 4000, 5000, 6000, 7000, 8000, 9000]):
    s1.col(c).width = w
s1.col(3).hidden = True
s1.panes_frozen = True
s1.horz_split_pos = 1
s1.vert_split_pos = 4
s1.horz_split_first_visible = 1
s1.vert_split_first_visible = 4

s2.write(0, 0, "说明")
s2.write(1, 0, xlwt.Formula("Sheet1!D2"))
s2.write(2, 0, xlwt.Formula("SUM(Sheet1!B2:D2)"))
s2.write(3, 0, xlwt.Formula("Sheet1!C2"))

stream = bytearray(wb.get_biff_data())


def records(data):
    pos = 0
    while pos < len(data):
        rid, ln = struct.unpack_from("<HH", data, pos)
        yield rid, pos, ln
        pos += 4 + ln


def rec(rid, payload):
    return struct.pack("<HH", rid, len(payload)) + payload


# The EXTERNSHEET index of Sheet1 (xlwt writes one for the 3-D references).
ixti = None
for rid, pos, ln in records(stream):
    if rid == 0x0017:
        n = struct.unpack_from("<H", stream, pos + 4)[0]
        for k in range(n):
            sb, first, last = struct.unpack_from("<HHH", stream, pos + 6 + 6 * k)
            if first == 0 and last == 0:
                ixti = k
        break
assert ixti is not None


def name(text, rgce, builtin=None, itab=0, hidden=False):
    grbit = (0x0020 if builtin is not None else 0) | (0x0001 if hidden else 0)
    chars = bytes([builtin]) if builtin is not None else text.encode("latin-1")
    head = struct.pack("<HBBHHHBBBB", grbit, 0, len(chars), len(rgce), 0, itab, 0, 0, 0, 0)
    return rec(0x0018, head + b"\x00" + chars + rgce)


def area3d(r1, r2, c1, c2):
    return struct.pack("<BHHHHH", 0x3B, ixti, r1, r2, c1, c2)


names = (name("Cols", area3d(0, 65535, 1, 3))
         + name(None, area3d(0, 9, 0, 6), builtin=0x0D, itab=1, hidden=True)
         + name(None, area3d(0, 9, 0, 6), builtin=0x06, itab=1)
         + name("Phone", area3d(1, 9, 2, 2)))

# Globals: the names after EXTERNSHEET; the SST moves, so EXTSST follows it.
out = bytearray()
inserted = 0
sheet_bof = []
for rid, pos, ln in records(stream):
    chunk = bytes(stream[pos:pos + 4 + ln])
    if rid == 0x00FF:  # EXTSST: absolute positions of SST buckets
        body = bytearray(chunk[4:])
        for k in range((len(body) - 2) // 8):
            ib = struct.unpack_from("<I", body, 2 + 8 * k)[0]
            struct.pack_into("<I", body, 2 + 8 * k, ib + inserted)
        chunk = chunk[:4] + bytes(body)
    out += chunk
    if rid == 0x0017:
        out += names
        inserted += len(names)
stream = out
for rid, pos, ln in records(stream):
    if rid == 0x0085:
        struct.pack_into("<I", stream, pos + 4, struct.unpack_from("<I", stream, pos + 4)[0] + inserted)

# Sheet1 gets an auto-filter over A1:G10 (filters on C and D), a conditional
# format, a validation on D2:D10 and a hyperlink on D2.
url_guid = bytes.fromhex("D0C9EA79F9BACE118C8200AA004BA90B")
url_moniker = bytes.fromhex("E0C9EA79F9BACE118C8200AA004BA90B")
url = "http://example.com/\0".encode("utf-16-le")
hlink = rec(0x01B8, struct.pack("<HHHH", 1, 1, 3, 3) + url_guid + struct.pack("<II", 2, 0x03)
            + url_moniker + struct.pack("<I", len(url)) + url)
# A second link on C5, inside the column that goes.
hlink += rec(0x01B8, struct.pack("<HHHH", 4, 4, 2, 2) + url_guid + struct.pack("<II", 2, 0x03)
             + url_moniker + struct.pack("<I", len(url)) + url)
doper = b"\x00" * 10
autofilter = (rec(0x009D, struct.pack("<H", 7))
              + rec(0x009E, struct.pack("<HH", 2, 0) + doper + doper)
              + rec(0x009E, struct.pack("<HH", 3, 0) + doper + doper))
ref = struct.pack("<HHHH", 1, 9, 3, 3)
condfmt = (rec(0x01B0, struct.pack("<HH", 1, 2) + ref + struct.pack("<H", 1) + ref)
           + rec(0x01B1, struct.pack("<BBHH", 1, 5, 3, 0) + struct.pack("<IH", 0x003FFFFF, 0)
                 + b"\x1e\x05\x00"))
empty = struct.pack("<HB", 1, 0) + b"\x00"
dv = (rec(0x01B2, struct.pack("<HIIII", 0, 0, 0, 0xFFFFFFFF, 1))
      + rec(0x01BE, struct.pack("<I", 0x000C0101) + empty * 4
            + struct.pack("<HH", 3, 0) + b"\x1e\x01\x00" + struct.pack("<HH", 3, 0) + b"\x1e\x64\x00"
            + struct.pack("<H", 1) + ref))

bounds = [pos for rid, pos, ln in records(stream) if rid == 0x0085]
offsets = [struct.unpack_from("<I", stream, p + 4)[0] for p in bounds]
sheet1_start, sheet2_start = offsets
# xlwt writes no INDEX or DBCELL records, so only BOUNDSHEET offsets move.
out = bytearray(stream[:sheet1_start])
seen_colinfo = False
for rid, pos, ln in records(stream[sheet1_start:sheet2_start]):
    chunk = bytes(stream[sheet1_start + pos:sheet1_start + pos + 4 + ln])
    assert rid not in (0x020B, 0x00D7)
    if rid == 0x007D and not seen_colinfo:
        out += autofilter
        seen_colinfo = True
    if rid == 0x000A:
        out += condfmt + hlink + dv
    if rid == 0x0006:
        row, col = struct.unpack_from("<HH", chunk, 4)
        if col == 5 and 3 <= row <= 9:
            # F4:F10 as one shared formula =B4+D4 (tRefN offsets), as Excel writes it.
            head = bytearray(chunk[4:4 + 20])
            struct.pack_into("<H", head, 14, struct.unpack_from("<H", head, 14)[0] | 0x0008)
            body = bytes(head) + struct.pack("<H", 5) + struct.pack("<BHH", 0x01, 3, 5)
            chunk = rec(0x0006, body)
            if row == 3:
                shared = bytes.fromhex("4C0000FCC04C0000FEC003")
                chunk += rec(0x04BC, struct.pack("<HHBBBBH", 3, 9, 5, 5, 0, 7, len(shared)) + shared)
    out += chunk
new_sheet2 = len(out)
out += stream[sheet2_start:]
struct.pack_into("<I", out, bounds[1] + 4, new_sheet2)

doc = XlsDoc()
doc.save("keyword_columns.xls", bytes(out))
