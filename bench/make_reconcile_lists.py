#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes two lists for trying the reconciliation (核对差异) by hand.

    bench/make_reconcile_lists.py OUT_DIR [--rows 2000] [--seed 7]

OUT_DIR/本月名单.csv and OUT_DIR/上月名单.csv (UTF-8, with a BOM so that
spreadsheet programs read them as UTF-8), columns 序号/姓名/身份证号/地址/电话/
金额. Last month's list is this month's with, in order: some addresses,
phones and amounts changed (amounts also written with thousands separators
or two decimals, which are equal by value), some people on one side only,
one ID with a typing slip (two neighbouring digits swapped) and one ID twice.
IDs carry a valid GB 11643 check digit unless the slip breaks it.
"""
import argparse
import csv
import os
import random

SURNAMES = '王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤'
GIVEN = '伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红建文辉力林峰宇浩凯健俊帆帅旭宁欣雪琳晨阳'
STREETS = ['人民路', '解放路', '中山路', '建设路', '和平路', '新华路', '胜利路', '青年路', '光明路', '朝阳路']
CITIES = ['东城区', '西城区', '朝阳区', '海淀区', '丰台区', '石景山区']
WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
CHECK = '10X98765432'


def id_number(rng, n):
    body = '110101' + str(rng.randint(1950, 2005)) + '%02d%02d' % (rng.randint(1, 12), rng.randint(1, 28)) + '%03d' % (n % 1000)
    return body + CHECK[sum(int(d) * w for d, w in zip(body, WEIGHTS)) % 11]


def person(rng, n):
    return {
        '姓名': rng.choice(SURNAMES) + ''.join(rng.choice(GIVEN) for _ in range(rng.randint(1, 2))),
        '身份证号': id_number(rng, n),
        '地址': rng.choice(CITIES) + rng.choice(STREETS) + '%d号' % rng.randint(1, 300),
        '电话': '13%d%08d' % (rng.randint(0, 9), rng.randint(0, 99999999)),
        '金额': '%d' % (rng.randint(5, 300) * 10),
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('out')
    ap.add_argument('--rows', type=int, default=2000)
    ap.add_argument('--seed', type=int, default=7)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    now = []
    seen = set()
    while len(now) < a.rows:
        p = person(rng, len(now))
        if p['身份证号'] not in seen:
            seen.add(p['身份证号'])
            now.append(p)
    before = [dict(p) for p in now]
    # Changed cells: an address, a phone, an amount (every 37th, 53rd, 71st).
    for i in range(0, a.rows, 37):
        before[i]['地址'] = rng.choice(CITIES) + rng.choice(STREETS) + '%d号' % rng.randint(301, 400)
    for i in range(5, a.rows, 53):
        before[i]['电话'] = '15%d%08d' % (rng.randint(0, 9), rng.randint(0, 99999999))
    for i in range(9, a.rows, 71):
        before[i]['金额'] = str(int(before[i]['金额']) + 50)
    # Equal by value: the same amount written another way.
    for i in range(11, a.rows, 97):
        amount = int(now[i]['金额'])
        before[i]['金额'] = '{:,}.00'.format(amount) if amount >= 1000 else '%d.00' % amount
    # One side only: new this month (every 101st) and gone since last month (every 89th).
    new_this_month = set(range(3, a.rows, 101))
    gone = [person(rng, 900 + k) for k in range(a.rows // 89)]
    before = [p for i, p in enumerate(before) if i not in new_this_month] + gone
    # A typing slip in one ID (two neighbouring digits swapped) on the old list.
    slip = before[20]
    digits = slip['身份证号']
    slip['身份证号'] = digits[:10] + digits[11] + digits[10] + digits[12:]
    # A person twice on the old list.
    before.append(dict(before[30]))

    for name, rows in (('本月名单.csv', now), ('上月名单.csv', before)):
        with open(os.path.join(a.out, name), 'w', encoding='utf-8-sig', newline='') as f:
            w = csv.writer(f)
            w.writerow(['序号', '姓名', '身份证号', '地址', '电话', '金额'])
            for i, p in enumerate(rows, 1):
                w.writerow([i, p['姓名'], p['身份证号'], p['地址'], p['电话'], p['金额']])
    print(os.path.join(a.out, '本月名单.csv'), os.path.join(a.out, '上月名单.csv'))


if __name__ == '__main__':
    main()
