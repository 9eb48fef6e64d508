#pragma once
// A sequence kept in blocks of a few hundred values: putting a value in or taking one out moves
// the values of one block, not those of the whole list, so a row added at the top of a list of
// 100,000 costs what one added at the end does. Blocks that grow are split and blocks that
// shrink are joined to a neighbour, so what the sequence holds follows its size, however many
// values came and went.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Checkin {

template <class T>
class TBlockList {
public:
    size_t size() const { return size_; }
    // The values the blocks have room for.
    size_t capacity() const {
        size_t room = 0;
        for (const std::vector<T>& block : blocks_) room += block.capacity();
        return room;
    }
    bool empty() const { return size_ == 0; }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }

    const T& at(size_t i) const {
        const auto [block, offset] = locate(i);
        return blocks_[block][offset];
    }
    T& at(size_t i) {
        const auto [block, offset] = locate(i);
        return blocks_[block][offset];
    }

    template <class Visit>
    void forEach(Visit visit) const {
        for (const std::vector<T>& block : blocks_)
            for (const T& value : block) visit(value);
    }

    void push_back(T value) {
        if (blocks_.empty() || blocks_.back().size() >= kBlock) {
            blocks_.emplace_back();
            blocks_.back().reserve(kBlock);
        }
        blocks_.back().push_back(std::move(value));
        ++size_;
    }

    // Puts the value at position i (0 to size()).
    void insert(size_t i, T value) {
        if (i >= size_) {
            push_back(std::move(value));
            return;
        }
        const auto [block, offset] = locate(i);
        std::vector<T>& into = blocks_[block];
        into.insert(into.begin() + std::ptrdiff_t(offset), std::move(value));
        if (into.size() >= 2 * kBlock) {
            // Split in two halves of a block's room each, so no block grows without end.
            std::vector<T> lower = takeOut(into.begin(), into.begin() + std::ptrdiff_t(kBlock));
            std::vector<T> upper = takeOut(into.begin() + std::ptrdiff_t(kBlock), into.end());
            into = std::move(lower);
            blocks_.insert(blocks_.begin() + std::ptrdiff_t(block) + 1, std::move(upper));
        }
        ++size_;
    }

    void erase(size_t i) {
        const auto [block, offset] = locate(i);
        std::vector<T>& from = blocks_[block];
        from.erase(from.begin() + std::ptrdiff_t(offset));
        --size_;
        if (from.empty()) {
            blocks_.erase(blocks_.begin() + std::ptrdiff_t(block));
            return;
        }
        // A block joins the smaller neighbour when both fit in one block's room, so values
        // taken out everywhere leave no row of half-empty blocks behind: any two neighbours hold
        // more than one block's worth.
        size_t other = block;
        if (block > 0 && blocks_[block - 1].size() + from.size() <= kBlock)
            other = block - 1;
        if (block + 1 < blocks_.size() && blocks_[block + 1].size() + from.size() <= kBlock &&
            (other == block || blocks_[block + 1].size() < blocks_[other].size()))
            other = block + 1;
        if (other == block)
            return;
        const size_t first = std::min(block, other);
        std::vector<T> joined = takeOut(blocks_[first].begin(), blocks_[first].end());
        for (T& value : blocks_[first + 1]) joined.push_back(std::move(value));
        blocks_[first] = std::move(joined);
        blocks_.erase(blocks_.begin() + std::ptrdiff_t(first) + 1);
    }

    // The first position whose value does not come before the value (the values being in the
    // order of `less`).
    template <class Less>
    size_t lowerBound(const T& value, Less less) const {
        return bound([&](const T& stored) { return less(stored, value); });
    }
    // The first position whose value comes after the value.
    template <class Less>
    size_t upperBound(const T& value, Less less) const {
        return bound([&](const T& stored) { return !less(value, stored); });
    }

private:
    static constexpr size_t kBlock = 512;

    // The values of a range in a block of its own with a block's room.
    static std::vector<T> takeOut(typename std::vector<T>::iterator from,
                                  typename std::vector<T>::iterator to) {
        std::vector<T> out;
        out.reserve(kBlock);
        out.insert(out.end(), std::make_move_iterator(from), std::make_move_iterator(to));
        return out;
    }

    std::pair<size_t, size_t> locate(size_t i) const {
        size_t block = 0;
        while (i >= blocks_[block].size()) {
            i -= blocks_[block].size();
            ++block;
        }
        return {block, i};
    }

    // The first position whose value is not `ahead`, for an `ahead` that holds for a leading
    // run of the values: found in the first block whose last value is not ahead.
    template <class Ahead>
    size_t bound(Ahead ahead) const {
        const auto block = std::partition_point(
            blocks_.begin(), blocks_.end(),
            [&](const std::vector<T>& values) { return ahead(values.back()); });
        if (block == blocks_.end())
            return size_;
        size_t base = 0;
        for (auto it = blocks_.begin(); it != block; ++it) base += it->size();
        return base +
               size_t(std::partition_point(block->begin(), block->end(), ahead) - block->begin());
    }

    std::vector<std::vector<T>> blocks_;
    size_t size_ = 0;
};

}  // namespace Checkin
