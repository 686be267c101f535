// SPDX-License-Identifier: GPL-3.0-or-later
// NearKeys: keys one typing slip apart, found through an index of deletion
// neighbourhoods instead of comparing every pair; and the check digit of
// 18-digit resident ID numbers.
//
// Two keys are one slip apart when one character is substituted, one is
// added or removed, or two neighbouring characters are swapped. Characters
// are Unicode code points of the UTF-8 text (a Chinese character is one).
//
// The index holds, for every key of one side, the hash of the key itself and
// of each text made by deleting one of its characters. Two keys one slip
// apart always share one of these texts (a substitution or a swap shares the
// text without the changed position, an insertion the shorter key itself),
// so looking up the neighbourhood of a key of the other side yields every
// candidate; each is then confirmed by a direct comparison, which also rules
// out hash collisions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corrivo {

class UserPort;

enum class EditKind {
    Substitution,   // a character of the first key is another in the second
    Insertion,      // the second key has one character more
    Deletion,       // the second key lacks one character of the first
    Transposition,  // two neighbours of the first key are swapped in the second
};

struct OneEdit {
    EditKind kind = EditKind::Substitution;
    // Code-point index of the differing character: in the first key for a
    // substitution, deletion and swap (its first character), in the second
    // key for an insertion.
    int position = 0;
};

// Keys longer than this (in code points) take no part in the pairing.
inline constexpr int kNearKeyMaxLength = 128;

// How `b` differs from `a` when it is exactly one slip; nullopt when they are
// equal or further apart. An edit that would add, remove, swap or replace
// the character `fixed` (a separator between the parts of a two-part key)
// does not count.
std::optional<OneEdit> oneEditApart(std::string_view a, std::string_view b, char32_t fixed = 0);

// Pairs keys of `first` with keys of `second` that are one slip apart, when
// the partner is the only one on either side: the key of `first` has that
// one candidate in `second`, and the candidate has no other in `first`.
// Keys within one list should be distinct. Returns (index in first, index in
// second, the edit from first to second), in the order of `first`. `port`
// (may be null) gets a yield every few thousand keys; when it asks to stop,
// the pairing ends early and `stopped` is set.
struct NearPair {
    int first = 0;
    int second = 0;
    OneEdit edit;
};
std::vector<NearPair> pairNearKeys(const std::vector<std::string>& first, const std::vector<std::string>& second,
                                   char32_t fixed = 0, UserPort* port = nullptr, bool* stopped = nullptr);

// An 18-character resident ID number (17 digits, a birth date yyyymmdd in
// characters 7-14, then a digit or X) whose check digit under ISO 7064
// MOD 11-2 (GB 11643) is wrong. Other texts are not judged: false.
bool idCheckDigitWrong(std::string_view key);
// The check digit the first 17 digits call for ('0'…'9' or 'X').
char idCheckDigit(std::string_view first17);

}  // namespace corrivo
