#pragma once

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

namespace tamblin::tracker {

struct IndexPair {
    int i = 0;
    int j = 0;
};

// Index pairs (i < j) over n items: all n(n-1)/2 of them when there are no
// more than wanted, otherwise `wanted` distinct pairs drawn from the given
// generator, so that a run repeats whatever else in the program draws
// random numbers. Nothing for n < 2. The vector keeps its capacity.
void samplePairs(int wanted, int n, std::minstd_rand& random, std::vector<IndexPair>& pairs);

struct ScoredHypothesis {
    float score = 0.0f;
    int index = 0;
};

// Items scored between two cuts of the hypothesis list: min(50, n / k) with
// k = floor(log2 M) (1 when below 2). At least 1, so that a handful of
// items still cuts the list instead of never cutting it.
int preemptiveBlockSize(int hypotheses, int items);

// Preemptive RANSAC: every surviving hypothesis adds error(hypothesis,
// item) for items 0, 1, ...; after each block the better half (lower
// score, then lower index) survives. Stops with one survivor or when the
// items run out; answers the first survivor's hypothesis index (-1 when
// there are no hypotheses). `list` is caller-owned scratch.
template <class Error> int preemptiveWinner(std::vector<ScoredHypothesis>& list, int hypotheses, int items, Error&& error)
{
    if (hypotheses < 1) {
        return -1;
    }
    list.resize(static_cast<std::size_t>(hypotheses));
    for (int h = 0; h < hypotheses; ++h) {
        list[static_cast<std::size_t>(h)] = ScoredHypothesis{0.0f, h};
    }
    const auto better = [](const ScoredHypothesis& a, const ScoredHypothesis& b) {
        return a.score < b.score || (a.score == b.score && a.index < b.index);
    };
    const int block = preemptiveBlockSize(hypotheses, items);
    int alive = hypotheses;
    int sinceCut = 0;
    for (int item = 0; item < items && alive > 1; ++item) {
        for (int h = 0; h < alive; ++h) {
            ScoredHypothesis& entry = list[static_cast<std::size_t>(h)];
            entry.score += error(entry.index, item);
        }
        if (++sinceCut == block) {
            sinceCut = 0;
            const int keep = alive / 2;
            std::partial_sort(list.begin(), list.begin() + keep, list.begin() + alive, better);
            alive = keep;
        }
    }
    return list.front().index;
}

} // namespace tamblin::tracker
