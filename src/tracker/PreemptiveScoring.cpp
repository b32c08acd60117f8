#include "tracker/PreemptiveScoring.h"

#include <array>
#include <cstdint>

namespace tamblin::tracker {

void samplePairs(int wanted, int n, std::minstd_rand& random, std::vector<IndexPair>& pairs)
{
    pairs.clear();
    if (n < 2) {
        return;
    }
    const long long all = static_cast<long long>(n) * (n - 1) / 2;
    if (wanted >= all) {
        for (int i = 0; i < n; ++i) {
            for (int j = i + 1; j < n; ++j) {
                pairs.push_back(IndexPair{i, j});
            }
        }
        return;
    }
    // Pairs already drawn are looked up in a bit per pair when the items
    // are few enough (the tracker's at most 256 corners always are):
    // searching the list instead costs wanted^2 / 2 comparisons, a
    // noticeable share of a key frame at 500 hypotheses.
    constexpr int kMaxIndexedItems = 256;
    std::array<std::uint64_t, kMaxIndexedItems * kMaxIndexedItems / 64> seen{};
    const bool indexed = n <= kMaxIndexedItems;
    while (static_cast<int>(pairs.size()) < wanted) {
        const auto draw = [&random, n] { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const int a = draw();
        int b = draw();
        while (b == a) {
            b = draw();
        }
        const IndexPair pair{std::min(a, b), std::max(a, b)};
        bool drawn = false;
        if (indexed) {
            const std::size_t bit = static_cast<std::size_t>(pair.i) * kMaxIndexedItems + static_cast<std::size_t>(pair.j);
            drawn = (seen[bit / 64] >> (bit % 64) & 1u) != 0;
            seen[bit / 64] |= std::uint64_t{1} << (bit % 64);
        } else {
            drawn
                = std::any_of(pairs.begin(), pairs.end(), [pair](const IndexPair& p) { return p.i == pair.i && p.j == pair.j; });
        }
        if (!drawn) {
            pairs.push_back(pair);
        }
    }
}

int preemptiveBlockSize(int hypotheses, int items)
{
    int k = hypotheses > 0 ? static_cast<int>(std::bit_width(static_cast<unsigned>(hypotheses))) - 1 : 0;
    if (k < 2) {
        k = 1;
    }
    return std::max(1, std::min(50, items / k));
}

} // namespace tamblin::tracker
