// The record of a content's sparse line index (view/lines.h has what uses it): the line feeds
// before every step of LineStep bytes, in one allocation that free lets go.
#pragma once
#include <cstdint>

// The bytes of content one entry of the index covers.
const int64_t LineStep = 1 << 20;
// The entries an index holds at most (32 MiB of them, for 4 TiB of content); a larger content gets
// no index.
const int64_t LineIndexMostEntries = 1 << 22;

// The entries follow the record: entry k (0..steps) holds the line feeds before step k.
struct LineIndex {
    uint64_t generation;  // the content's when it was counted
    int64_t steps;        // whole steps counted: the bytes 0..steps x LineStep - 1
    int64_t capacity;     // entries room was made for
};

inline int64_t* lineIndexEntries(LineIndex* index) { return (int64_t*)(index + 1); }
