#include "tracker/PreemptiveScoring.h"

#include <cstdlib>

namespace tamblin::tracker {

void samplePairs(int wanted, int n, std::vector<IndexPair>& pairs)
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
    while (static_cast<int>(pairs.size()) < wanted) {
        const int a = std::rand() % n;
        int b = std::rand() % n;
        while (b == a) {
            b = std::rand() % n;
        }
        const IndexPair pair{std::min(a, b), std::max(a, b)};
        const bool drawn
            = std::any_of(pairs.begin(), pairs.end(), [pair](const IndexPair& p) { return p.i == pair.i && p.j == pair.j; });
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
