#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the example documents that `make run` compares:

  客户名单.xlsx  the query document: customers to look up
  订单登记.xlsx  the source document: an order register with two sheets

Run with Debian's python3 (it has python3-openpyxl):  /usr/bin/python3 examples/make_examples.py
"""
import datetime
import os

from openpyxl import Workbook

here = os.path.dirname(os.path.abspath(__file__))


def query():
    wb = Workbook()
    ws = wb.active
    ws.title = "客户名单"
    ws.append(["序号", "客户名称", "联系电话"])
    for row in [
        (1, "华东贸易公司", "021-55501234"),
        (2, "北方 机械厂", "010-62224567"),   # typed with a space: still found
        (3, "南山书店", "0755-2668899"),
        (4, "西湖茶社", "0571-8765432"),      # no orders: not in the result
    ]:
        ws.append(row)
    wb.save(os.path.join(here, "客户名单.xlsx"))


def source():
    wb = Workbook()
    ws = wb.active
    ws.title = "订单"
    ws.append(["订单号", "客户名称", "商品", "数量", "金额", "下单日期", "备注"])
    orders = [
        ("A-0001", "华东贸易公司", "办公椅", 12, 5388.0, datetime.date(2013, 5, 14), "分两批送货, 先送6把"),
        ("A-0002", "南山书店", "书架", 3, 1497.5, datetime.date(2013, 5, 20), ""),
        ("A-0003", "北方机械厂", "工作台", 2, 12800.0, datetime.date(2013, 6, 1), "含安装\n需预约"),
        ("A-0004", "华东贸易公司", "文件柜", 5, 3100.0, datetime.date(2013, 6, 3), ""),
        ("A-0005", "东港码头", "安全帽", 100, 2350.0, datetime.date(2013, 6, 8), ""),
    ]
    for o in orders:
        ws.append(o)
    for row in ws.iter_rows(min_row=2):
        row[4].number_format = "#,##0.00"
        row[5].number_format = "yyyy-mm-dd"
    returns = wb.create_sheet("退货")
    returns.append(["订单号", "客户名称", "商品", "数量", "金额", "退货日期", "原因"])
    returns.append(("R-0001", "南山书店", "书架", 1, 499.17, datetime.date(2013, 6, 10), "运输损坏"))
    for row in returns.iter_rows(min_row=2):
        row[4].number_format = "#,##0.00"
        row[5].number_format = "yyyy-mm-dd"
    wb.save(os.path.join(here, "订单登记.xlsx"))


if __name__ == "__main__":
    query()
    source()
