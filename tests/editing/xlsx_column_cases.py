# SPDX-License-Identifier: GPL-3.0-or-later
"""Workbooks for the column-deletion tests, and checks of the results.

    xlsx_column_cases.py make KIND PATH      writes the workbook KIND to PATH
    xlsx_column_cases.py check KIND OUT      checks OUT, the result of deleting
                                             the keyword columns of KIND
    xlsx_column_cases.py readable A1 B1 …    each B loads where its A does, and
                                             a rewritten B keeps no calcChain
    xlsx_column_cases.py same-entries A B    every entry of B but the named
                                             changed ones is A's, same order,
                                             bytes and CRC

Prints "OK" and exits 0, or prints what is wrong and exits 1.
"""
import re
import sys
import zipfile

import openpyxl
from openpyxl.comments import Comment
from openpyxl.chart import BarChart, Reference
from openpyxl.formatting.rule import CellIsRule, FormulaRule
from openpyxl.styles import Font, PatternFill
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table

problems = []


def expect(what, got, want):
    if got != want:
        problems.append("%s: got %r, want %r" % (what, got, want))


def with_cached_values(path, values):
    """openpyxl writes no cached formula results; put some in, as a
    spreadsheet program would have left them."""
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            if info.filename in values:
                text = data.decode("utf-8")
                for formula, value in values[info.filename]:
                    text = text.replace("<f>%s</f><v></v>" % formula, "<f>%s</f><v>%s</v>" % (formula, value))
                    text = text.replace("<f>%s</f><v />" % formula, "<f>%s</f><v>%s</v>" % (formula, value))
                data = text.encode("utf-8")
            z.writestr(info, data)


def make_basic(path):
    # Delete column C ("电话") of Sheet1.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    ws.append(["编号", "姓名", "电话", "地址", "备注"])
    ws.append([1, 2, 3, 4, "e2"])
    for r in range(4, 11):
        for c, v in enumerate([r, r * 10, r * 100, r * 1000, "e%d" % r], 1):
            ws.cell(r, c, v)
    ws["A3"] = "merged"
    ws["B3"] = "b3"
    ws.merge_cells("B3:D3")
    ws["F2"] = "=C2"
    ws["G2"] = "=SUM(B2:D2)"
    ws["H2"] = "=E2"
    ws.column_dimensions["B"].width = 21
    ws.column_dimensions["C"].width = 5
    ws.column_dimensions["D"].width = 33
    ws.column_dimensions["E"].hidden = True
    ws["D2"].font = Font(bold=True)
    ws["E2"].fill = PatternFill("solid", fgColor="FFFF00")
    ws.conditional_formatting.add(
        "D2:D10", CellIsRule(operator="greaterThan", formula=["5"], fill=PatternFill("solid", fgColor="FF0000")))
    dv = DataValidation(type="whole", operator="between", formula1="0", formula2="100000")
    ws.add_data_validation(dv)
    dv.add("D2:D10")
    ws.auto_filter.ref = "A1:E10"
    ws.freeze_panes = "D2"
    ws.print_title_cols = "B:D"
    s2 = wb.create_sheet("Sheet2")
    s2["A1"] = "=Sheet1!D2"
    s2["A2"] = "=Sheet1!C2"
    s2["A3"] = '="C2"&Sheet1!E2'
    s2["B1"] = "电话"  # Sheet2 loses its column B too
    s2["C1"] = "other"
    s2["C2"] = "kept"
    wb.defined_names.append(DefinedName("Cols", attr_text="Sheet1!$B:$D"))
    # References wholly inside the deleted column, from another sheet and a name.
    wb.defined_names.append(DefinedName("Phones", attr_text="Sheet1!$C$2:$C$10"))
    s2.conditional_formatting.add(
        "C2:C5", FormulaRule(formula=["Sheet1!$C2>3"], fill=PatternFill("solid", fgColor="FF0000")))
    wb.save(path)
    with_cached_values(path, {
        "xl/worksheets/sheet1.xml": [("C2", "3"), ("SUM(B2:D2)", "9"), ("E2", "e2")],
        "xl/worksheets/sheet2.xml": [("Sheet1!D2", "4"), ("Sheet1!C2", "3")],
    })


def check_basic(path):
    wb = openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    ws, cached = wb["Sheet1"], values["Sheet1"]
    expect("headers", [c.value for c in ws[1]][:4], ["编号", "姓名", "地址", "备注"])
    expect("row 2", [ws.cell(2, c).value for c in range(1, 5)], [1, 2, 4, "e2"])
    expect("row 10", [ws.cell(10, c).value for c in range(1, 5)], [10, 100, 10000, "e10"])
    expect("=C2", ws["E2"].value, "=#REF!")
    expect("cached =C2", cached["E2"].value, "#REF!")
    expect("SUM", ws["F2"].value, "=SUM(B2:C2)")
    expect("cached SUM dropped", cached["F2"].value, None)
    expect("=E2", ws["G2"].value, "=D2")
    expect("cached =E2 dropped", cached["G2"].value, None)
    expect("merged", [str(r) for r in ws.merged_cells.ranges], ["B3:C3"])
    expect("width B", ws.column_dimensions["B"].width, 21)
    expect("width C (was D)", ws.column_dimensions["C"].width, 33)
    expect("hidden D (was E)", ws.column_dimensions["D"].hidden, True)
    expect("bold C2 (was D2)", ws["C2"].font.b, True)
    expect("fill D2 (was E2)", ws["D2"].fill.fgColor.rgb, "00FFFF00")
    expect("conditional format", [str(r.sqref) for r in ws.conditional_formatting], ["C2:C10"])
    expect("validation", [str(d.sqref) for d in ws.data_validations.dataValidation], ["C2:C10"])
    expect("auto-filter", ws.auto_filter.ref, "A1:D10")
    expect("frozen panes", ws.freeze_panes, "C2")
    expect("print titles", ws.print_title_cols, "B:C")
    names = {d.name: d.attr_text for d in wb.defined_names.definedName}
    expect("defined name", names.get("Cols"), "Sheet1!$B:$C")
    # Gone references are a bare #REF!, which Excel and LibreOffice both read
    # as #REF! (LibreOffice reads "Sheet1!#REF!" as #VALUE!).
    expect("defined name into the column", names.get("Phones"), "#REF!")
    s2, c2 = wb["Sheet2"], values["Sheet2"]
    expect("Sheet2 =Sheet1!D2", s2["A1"].value, "=Sheet1!C2")
    expect("Sheet2 cached dropped", c2["A1"].value, None)
    expect("Sheet2 =Sheet1!C2", s2["A2"].value, "=#REF!")
    expect("Sheet2 string kept", s2["A3"].value, '="C2"&Sheet1!D2')
    expect("Sheet2 columns", [s2["B1"].value, s2["B2"].value], ["other", "kept"])
    expect("Sheet2 conditional format", [(str(r.sqref), [x.formula for x in r.rules])
                                         for r in s2.conditional_formatting], [("B2:B5", [["#REF!>3"]])])
    with zipfile.ZipFile(path) as z:
        expect("calcChain", [n for n in z.namelist() if "calcChain" in n], [])
        expect("recalculation", 'fullCalcOnLoad="1"' in z.read("xl/workbook.xml").decode(), True)


def make_features(path, feature):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "数据"
    ws.append(["名", "电话", "值"])
    for i in range(1, 6):
        ws.append(["n%d" % i, "1380000%d" % i, i])
    if feature == "table":
        ws.add_table(Table(displayName="T1", ref="A1:C6"))
    elif feature == "chart":
        chart = BarChart()
        chart.add_data(Reference(ws, min_col=3, min_row=1, max_row=6), titles_from_data=True)
        ws.add_chart(chart, "E2")
    elif feature == "comment":
        ws["A2"].comment = Comment("note", "me")
    elif feature == "protected":
        ws.protection.sheet = True
    elif feature == "array":
        # An array formula over B7:C7 loses half of its cells.
        ws["B7"] = "=A2:A3"
        ws.formula_attributes["B7"] = {"t": "array", "ref": "B7:C7"}
    wb.save(path)


def make_headers(path):
    # Row 1 of one sheet: the keywords are 姓名 and 电话.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "S"
    header = ["编号", "姓 名", "地址", "员工姓名", "电话", "移动电话", None, "姓名电话", "x"]
    ws.append(header)
    ws.append(["c%d" % i for i in range(1, 10)])
    ws["G2"] = "姓名"  # a header in row 2 only is not a header
    # A second sheet whose used range starts at column C.
    s2 = wb.create_sheet("Right")
    s2["C1"] = "a"
    s2["D1"] = "b"
    s2["E1"] = "电话"
    s2["E2"] = "gone"
    s2["F1"] = "姓名"
    s2["F2"] = "gone too"
    s2["C2"] = "kept"
    wb.save(path)


def check_headers(path):
    wb = openpyxl.load_workbook(path)
    ws = wb["S"]
    expect("headers", [c.value for c in ws[1]], ["编号", "地址", None, "x"])
    expect("row 2", [c.value for c in ws[2]], ["c1", "c3", "姓名", "c9"])
    s2 = wb["Right"]
    expect("right headers", [s2.cell(1, c).value for c in range(1, 7)], [None, None, "a", "b", None, None])
    expect("right row 2", [s2.cell(2, c).value for c in range(1, 7)], [None, None, "kept", None, None, None])


SHARED_SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>\
<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>删</t></is></c>\
<c r="C1" t="inlineStr"><is><t>c</t></is></c><c r="D1" t="inlineStr"><is><t>d</t></is></c></row>\
<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c><c r="C2"><v>3</v></c>\
<c r="D2"><f t="shared" ref="D2:D4" si="0">A2+C2</f><v>4</v></c></row>\
<row r="3"><c r="A3"><v>10</v></c><c r="C3"><v>30</v></c><c r="D3"><f t="shared" si="0"/><v>40</v></c></row>\
<row r="4"><c r="A4"><v>100</v></c><c r="B4"><f t="shared" ref="B4:B5" si="1">$A4*2</f><v>200</v></c>\
<c r="C4"><v>300</v></c><c r="D4"><f t="shared" si="0"/><v>400</v></c></row>\
<row r="5"><c r="A5"><v>7</v></c><c r="B5"><f t="shared" si="1"/><v>14</v></c><c r="E5"><f>B5+B4</f><v>214</v></c></row>\
</sheetData></worksheet>"""


def make_shared(path):
    wb = openpyxl.Workbook()
    wb.active.title = "S"
    wb.save(path)
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            if info.filename == "xl/worksheets/sheet1.xml":
                data = SHARED_SHEET.encode("utf-8")
            z.writestr(info, data)


def check_shared(path):
    ws = openpyxl.load_workbook(path)["S"]
    expect("headers", [c.value for c in ws[1]], ["a", "c", "d", None])
    expect("shared, master", ws["C2"].value, "=A2+B2")
    expect("shared, child", ws["C3"].value, "=A3+B3")
    expect("shared, child 2", ws["C4"].value, "=A4+B4")
    expect("refs to a deleted shared group", ws["D5"].value, "=#REF!+#REF!")
    expect("values", [ws["A4"].value, ws["B4"].value], [100, 300])


def same_entries(a, b, changed):
    with zipfile.ZipFile(a) as za, zipfile.ZipFile(b) as zb:
        ia = [i for i in za.infolist() if i.filename not in changed]
        ib = [i for i in zb.infolist() if i.filename not in changed]
        expect("entry order", [i.filename for i in ib], [i.filename for i in ia if i.filename != "xl/calcChain.xml"])
        for x, y in zip(ia, ib):
            if x.filename != y.filename:
                break
            expect(x.filename + " CRC", y.CRC, x.CRC)
            expect(x.filename + " method", y.compress_type, x.compress_type)
            expect(x.filename + " stored size", y.compress_size, x.compress_size)
            expect(x.filename + " bytes", za.read(x) == zb.read(y), True)


def readable(pairs):
    """Each result must load where its original did."""
    for original, result in zip(pairs[0::2], pairs[1::2]):
        try:
            openpyxl.load_workbook(original)
        except Exception:
            continue
        try:
            openpyxl.load_workbook(result)
        except Exception as e:
            problems.append("%s: %s" % (result, e))
        # A rewritten package has no calculation chain left, nor anything
        # pointing to one.
        with open(original, "rb") as a, open(result, "rb") as b:
            if a.read() == b.read():
                continue
        with zipfile.ZipFile(result) as z:
            mentions = [n for n in z.namelist() if "calcchain" in n.lower()]
            for part in ("[Content_Types].xml", "xl/_rels/workbook.xml.rels"):
                if part in z.namelist() and b"calcChain" in z.read(part):
                    mentions.append(part)
            if mentions:
                problems.append("%s: calcChain left in %s" % (result, mentions))


def main():
    if sys.argv[1] == "readable":
        readable(sys.argv[2:])
        print("\n".join(problems) if problems else "OK")
        sys.exit(1 if problems else 0)
    cmd, kind, path = sys.argv[1], sys.argv[2], sys.argv[3]
    if cmd == "make":
        if kind == "basic":
            make_basic(path)
        elif kind == "headers":
            make_headers(path)
        elif kind == "shared":
            make_shared(path)
        else:
            make_features(path, kind)
    elif cmd == "check":
        {"basic": check_basic, "headers": check_headers, "shared": check_shared}[kind](path)
    elif cmd == "same-entries":
        same_entries(kind, path, set(sys.argv[4:]))
    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("OK")


main()
