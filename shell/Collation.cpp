// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Collation.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <numeric>

namespace corrivo::shell {

TextCollation chineseCollation() {
    return [](std::vector<std::string_view>& texts) {
        // A collator is built for each call; numeric mode is off, so digit runs compare character
        // by character ("10" sorts before "9").
        QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
        collator.setNumericMode(false);
        // One sort key per text, so that the sort compares keys, not texts.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(texts.size());
        for (std::string_view t : texts)
            keys.push_back(collator.sortKey(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()))));
        std::vector<size_t> order(texts.size());
        std::iota(order.begin(), order.end(), size_t{0});
        // Sorting indices by precomputed keys computes each key once, not once per comparison;
        // stable_sort keeps the input order among texts whose keys are equal.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
        std::vector<std::string_view> sorted;
        sorted.reserve(texts.size());
        for (size_t i : order) sorted.push_back(texts[i]);
        // The vector is replaced whole; its views still point at the caller's text.
        texts = std::move(sorted);
    };
}

}  // namespace corrivo::shell
