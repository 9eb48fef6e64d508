#pragma once
// The generated pinyin table behind GetHeadPYs (PinyinTable.cpp in the build tree, made from
// Unihan's kMandarin field). Segments are sorted and disjoint; initials holds one character
// per code point from first to last: the initial's letter, or '-' for no reading.
struct PinyinSegment {
    char32_t first;
    char32_t last;
    const char* initials;
};

extern const PinyinSegment kPinyinSegments[];
extern const int kPinyinSegmentCount;
