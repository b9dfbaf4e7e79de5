/*
 * Finds the candidate a mistyped word most likely meant, using a case-blind edit distance computed
 * one row at a time, and keeps the closest candidate within two slips.
 */
#include "converter/core/NearestName.h"

#include <algorithm>
#include <cctype>

namespace {

int LowerCase(char c) { return tolower(static_cast<unsigned char>(c)); }

} // namespace

size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j-1 before it is overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = LowerCase(a[i - 1]) == LowerCase(b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string NearestName(const std::string& word, const std::vector<std::string>& candidates)
{
    const size_t MaxSlips = 2;
    std::string best;
    size_t bestDistance = MaxSlips + 1;
    for (const std::string& candidate : candidates) {
        const size_t distance = EditDistance(word, candidate);
        // A 4-letter word accepts distance 1 but not 2 (2*2 is not under 4); among equal distances
        // the first candidate stays.
        if (distance < bestDistance && distance * 2 < word.size()) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}
