#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tamblin::engine {

using Face = std::array<int32_t, 3>;

// The faces of one group, kept in fixed blocks so that chunk building can
// hand each block back as soon as it has been read: a text build then never
// holds the faces and the finished chunks in full at the same time.
class FaceList {
public:
    static constexpr size_t kBlockFaces = size_t(1) << 12;

    size_t size() const { return m_count; }
    // Sizes the blocks for this many faces in all, so that a small group
    // takes a small block. More faces may still come.
    void expect(size_t count) { m_expected = count; }
    void push(const Face& face)
    {
        const size_t inBlock = m_count % kBlockFaces;
        if (inBlock == 0) {
            m_lastBlockCapacity = std::clamp<size_t>(m_expected > m_count ? m_expected - m_count : 0, 1, kBlockFaces);
            m_blocks.push_back(std::make_unique_for_overwrite<Face[]>(m_lastBlockCapacity));
        } else if (inBlock == m_lastBlockCapacity) {
            // More faces than expected: the last block grows to full size.
            auto full = std::make_unique_for_overwrite<Face[]>(kBlockFaces);
            std::copy_n(m_blocks.back().get(), inBlock, full.get());
            m_blocks.back() = std::move(full);
            m_lastBlockCapacity = kBlockFaces;
        }
        m_blocks.back()[inBlock] = face;
        ++m_count;
    }
    const Face& operator[](size_t i) const { return m_blocks[i / kBlockFaces][i % kBlockFaces]; }

    // Visits the faces in order, releasing each block once visited; the list
    // is empty afterwards. The visitor answers false to stop early.
    template <class Visitor> bool consume(Visitor&& visit)
    {
        bool completed = true;
        for (size_t i = 0; i < m_count && completed; ++i) {
            completed = visit(m_blocks[i / kBlockFaces][i % kBlockFaces]);
            if (i % kBlockFaces == kBlockFaces - 1)
                m_blocks[i / kBlockFaces].reset();
        }
        clear();
        return completed;
    }
    void clear()
    {
        m_blocks.clear();
        m_count = 0;
        m_lastBlockCapacity = 0;
    }

private:
    std::vector<std::unique_ptr<Face[]>> m_blocks;
    size_t m_count = 0;
    size_t m_expected = 0;
    size_t m_lastBlockCapacity = 0;
};

} // namespace tamblin::engine
