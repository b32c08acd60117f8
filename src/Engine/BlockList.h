#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tamblin::engine {

// A list that grows in fixed blocks of 2^kBlockShift elements: nothing is
// ever copied to make room once a block is full, no element is zeroed
// before it is written, and at most one block stands partly empty. The
// first block of a list starts small and doubles, so that a short list
// takes little memory. Chunk building hands each block back as soon as it
// has been read (consume), so a text build never holds the faces and the
// finished chunks in full at the same time.
template <class T, unsigned kBlockShift> class BlockList {
public:
    static constexpr size_t kBlockSize = size_t(1) << kBlockShift;

    BlockList() = default;
    // A moved-from list is empty, not one that writes into the blocks it
    // gave away.
    BlockList(BlockList&& other) noexcept { *this = std::move(other); }
    BlockList& operator=(BlockList&& other) noexcept
    {
        m_blocks = std::move(other.m_blocks);
        m_count = std::exchange(other.m_count, 0);
        m_lastBlockCapacity = std::exchange(other.m_lastBlockCapacity, 0);
        m_next = std::exchange(other.m_next, nullptr);
        m_free = std::exchange(other.m_free, 0);
        other.m_blocks.clear();
        return *this;
    }
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;
    ~BlockList() = default;

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    void push(const T& value)
    {
        if (m_free == 0) [[unlikely]]
            makeRoom();
        *m_next++ = value;
        --m_free;
        ++m_count;
    }

    const T& operator[](size_t i) const { return m_blocks[i >> kBlockShift][i & kMask]; }

    // Visits the elements in order, releasing each block once visited; the
    // list is empty afterwards. The visitor answers false to stop early.
    template <class Visitor> bool consume(Visitor&& visit)
    {
        bool completed = true;
        for (size_t b = 0; b < m_blocks.size() && completed; ++b) {
            const size_t count = std::min(kBlockSize, m_count - (b << kBlockShift));
            const T* block = m_blocks[b].get();
            for (size_t i = 0; i < count && completed; ++i)
                completed = visit(block[i]);
            m_blocks[b].reset();
        }
        clear();
        return completed;
    }

    void clear()
    {
        std::vector<std::unique_ptr<T[]>>().swap(m_blocks);
        m_count = 0;
        m_lastBlockCapacity = 0;
        m_next = nullptr;
        m_free = 0;
    }

private:
    static constexpr size_t kMask = kBlockSize - 1;
    static constexpr size_t kFirstCapacity = std::min<size_t>(16, kBlockSize);

    // The last block is full (or there is none): a block that started
    // short doubles, which keeps the copying below one block's worth over
    // the list's life; after a full-sized block comes another.
    void makeRoom()
    {
        if (m_blocks.empty()) {
            m_lastBlockCapacity = kFirstCapacity;
            m_blocks.push_back(std::make_unique_for_overwrite<T[]>(m_lastBlockCapacity));
            m_next = m_blocks.back().get();
        } else if (m_lastBlockCapacity < kBlockSize) {
            const size_t capacity = std::min(m_lastBlockCapacity * 2, kBlockSize);
            auto larger = std::make_unique_for_overwrite<T[]>(capacity);
            std::copy_n(m_blocks.back().get(), m_lastBlockCapacity, larger.get());
            m_next = larger.get() + m_lastBlockCapacity;
            m_blocks.back() = std::move(larger);
            m_free = capacity - m_lastBlockCapacity;
            m_lastBlockCapacity = capacity;
            return;
        } else {
            m_lastBlockCapacity = kBlockSize;
            m_blocks.push_back(std::make_unique_for_overwrite<T[]>(kBlockSize));
            m_next = m_blocks.back().get();
        }
        m_free = m_lastBlockCapacity;
    }

    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_count = 0;
    size_t m_lastBlockCapacity = 0;
    // Where the next element goes, and how many more the last block holds.
    T* m_next = nullptr;
    size_t m_free = 0;
};

} // namespace tamblin::engine
