#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes filter_buttons.xlsx, whose .xls twin filter_buttons.xls (made by
LibreOffice, which draws an auto-filter's drop-down buttons as drawing
objects, as Excel does) is a test workbook of the column deletion:

    /usr/bin/python3 make_filter_buttons_xls.py
    soffice --headless --convert-to xls filter_buttons.xlsx && rm filter_buttons.xlsx

Sheet "数据" has an auto-filter over A1:D5 (four buttons) and a column
"电话"; sheet "其他" has no filter and a column "备注".
"""
import openpyxl

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "数据"
ws.append(["编号", "姓名", "电话", "地址"])
for r in range(2, 6):
    ws.append([r, "n%d" % r, "1380000%d" % r, "a%d" % r])
ws.auto_filter.ref = "A1:D5"
o = wb.create_sheet("其他")
o.append(["编号", "备注", "金额"])
for r in range(2, 4):
    o.append([r, "x%d" % r, r * 10])
wb.save("filter_buttons.xlsx")
