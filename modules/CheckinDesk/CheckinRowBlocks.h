#pragma once
// A sequence kept in blocks of a few hundred values: putting a value in or taking one out moves
// the values of one block, not those of the whole list, so a row added at the top of a list of
// 100,000 costs what one added at the end does.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Checkin {

template <class T>
class TBlockList {
public:
    size_t size() const { return size_; }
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
            // Split in two halves, so no block grows without end.
            std::vector<T> upper(std::make_move_iterator(into.begin() + std::ptrdiff_t(kBlock)),
                                 std::make_move_iterator(into.end()));
            into.resize(kBlock);
            blocks_.insert(blocks_.begin() + std::ptrdiff_t(block) + 1, std::move(upper));
        }
        ++size_;
    }

    void erase(size_t i) {
        const auto [block, offset] = locate(i);
        std::vector<T>& from = blocks_[block];
        from.erase(from.begin() + std::ptrdiff_t(offset));
        if (from.empty())
            blocks_.erase(blocks_.begin() + std::ptrdiff_t(block));
        --size_;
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

    std::pair<size_t, size_t> locate(size_t i) const {
        size_t block = 0;
        while (i >= blocks_[block].size()) {
            i -= blocks_[block].size();
            ++block;
        }
        return {block, i};
    }

    // The first position whose value is not `ahead`, for an `ahead` that holds for a leading
    // run of the values.
    template <class Ahead>
    size_t bound(Ahead ahead) const {
        size_t base = 0;
        for (const std::vector<T>& block : blocks_) {
            if (!ahead(block.back()))
                return base + size_t(std::partition_point(block.begin(), block.end(), ahead) -
                                     block.begin());
            base += block.size();
        }
        return size_;
    }

    std::vector<std::vector<T>> blocks_;
    size_t size_ = 0;
};

}  // namespace Checkin
