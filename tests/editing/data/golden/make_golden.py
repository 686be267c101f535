#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the tiny workbooks of the column-deletion golden tests, one per
feature. Made once and kept; the expected parts beside them (*.expected.*)
are what deleting the named column must give, checked by hand.

    .xlsx by openpyxl; merge.xls by LibreOffice, pane.xls by python3-xlwt.
Run from this folder: /usr/bin/python3 make_golden.py
"""
import openpyxl
import xlwt
from openpyxl.chart import BarChart, Reference
from openpyxl.formatting.rule import FormulaRule
from openpyxl.styles import PatternFill


def header(ws, names):
    ws.append(names)
    for r in range(2, 5):
        ws.append(["%s%d" % (n, r) for n in names])


# Merged cells: B2:C2 keeps only B2 when column C ("删") goes, so it is no
# merge any more; B3:D3 becomes B3:C3; C4:C5 lies wholly in column C.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "合并"
header(ws, ["甲", "乙", "删", "丁"])
ws.merge_cells("B2:C2")
ws.merge_cells("B3:D3")
ws.merge_cells("C4:C5")
wb.save("merge.xlsx")

# Frozen panes: three columns and one row frozen (topLeftCell D2); column B
# ("删") goes, so two columns stay frozen and the right pane starts at C2.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "冻结"
header(ws, ["甲", "删", "丙", "丁", "戊"])
ws.freeze_panes = "D2"
wb.save("pane.xlsx")

# A conditional format on D2:D5 whose formula reads column C ($C2>3): with
# column B ("删") gone it covers C2:C5 and reads $B2.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "条件"
ws.append(["甲", "删", "丙", "丁"])
for r in range(2, 6):
    ws.append([r, r * 10, r, r * 100])
ws.conditional_formatting.add(
    "D2:D5", FormulaRule(formula=["$C2>3"], fill=PatternFill("solid", fgColor="FFFF00")))
wb.save("condformat.xlsx")

# An auto-filter over A1:D5 with a filter on column D (colId 3): with column
# B ("删") gone the range is A1:C5 and the filter's colId 2.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "筛选"
ws.append(["甲", "删", "丙", "丁"])
for r in range(2, 6):
    ws.append(["a%d" % r, "b%d" % r, "c%d" % r, "d%d" % r])
ws.auto_filter.ref = "A1:D5"
ws.auto_filter.add_filter_column(3, ["d2", "d3"])
wb.save("autofilter.xlsx")

# An auto-filter right of the deleted column: over C1:E5 with filters on D
# (colId 1) and E (colId 2); column A ("删") goes, so the range is B1:D5 and
# the colIds, counted from the range's first column, stay 1 and 2.
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "右筛"
ws.append(["删", "乙", "丙", "丁", "戊"])
for r in range(2, 6):
    ws.append(["%s%d" % (c, r) for c in "abcde"])
ws.auto_filter.ref = "C1:E5"
ws.auto_filter.add_filter_column(1, ["d2", "d3"])
ws.auto_filter.add_filter_column(2, ["e4"])
wb.save("autofilter_right.xlsx")

# A chart on another sheet ("图") reading column C of "数据": deleting column
# B ("删") of "数据" would leave the chart reading the wrong column.
wb = openpyxl.Workbook()
data = wb.active
data.title = "数据"
data.append(["甲", "删", "值"])
for r in range(2, 6):
    data.append(["a%d" % r, r, r * 10])
chartSheet = wb.create_sheet("图")
chartSheet["A1"] = "说明"
chart = BarChart()
chart.add_data(Reference(data, min_col=3, min_row=1, max_row=5), titles_from_data=True)
chartSheet.add_chart(chart, "B2")
wb.save("chart_elsewhere.xlsx")

# merge.xls: merge.xlsx saved by LibreOffice as Excel 97-2003 (BIFF8):
#   soffice --headless --convert-to xls merge.xlsx
# (LibreOffice without a view drops frozen panes, so pane.xls comes from
# python3-xlwt.)
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("冻结")
for r, row in enumerate([["甲", "删", "丙", "丁", "戊"]] + [["%s%d" % (n, r) for n in "甲删丙丁戊"] for r in range(2, 5)]):
    for c, v in enumerate(row):
        sheet.write(r, c, v)
sheet.panes_frozen = True
sheet.horz_split_pos = 1
sheet.vert_split_pos = 3
sheet.horz_split_first_visible = 1
sheet.vert_split_first_visible = 3
book.save("pane.xls")
