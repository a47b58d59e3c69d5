#pragma once

// The source from which every reader of JPEG files (the texture loader, the stand-in host's
// reader) decodes a file held whole in memory, and the rules by which they all find where its
// data end. Header only, over libjpeg alone: the stand-in host links no library of ours.
//
// The end of the data is an error. libjpeg's usual answer, an invented end of the picture, lets
// an arithmetic-coded scan decode zeros, without a warning, for every row the header claims, so
// that a file of a few hundred bytes would cost a picture of any size.
//
// A marker met inside a scan's coded data ends them just as surely, and libjpeg goes on from it
// in the same way: a Huffman-coded scan that still needs bits there warns and decodes the rest
// as zeros, an arithmetic-coded one decodes zeros without a word. The arithmetic coder drops
// the zero bytes at the end of a scan or restart interval, so a flat end of the picture (a black
// border, say) legitimately runs into the next marker early: that is how such a file ends, and
// it decodes. What cannot end coded data is refused where it is met, before the rows after it
// are decoded, as a file that simply stops is refused:
// - a marker after which the file holds no end-of-picture marker: the file stops there (a file
//   whose data end in a restart marker, say), and reading on could only decode zeros up to an
//   end of the data that is certain to come;
// - a restart marker in a picture without restart intervals, where none can stand;
// - a Huffman-coded scan that needs bits beyond a marker (libjpeg's JWRN_HIT_MARKER).
// All three fail as the end of the file does, with JERR_INPUT_EOF (endsTheData is true for it).
//
// The rules are checked from libjpeg's progress hook, which it calls before every row it hands
// out and, for a file of several scans, before every row of blocks it takes in.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// After jpeglib.h, whose types its macros use.
#include <jerror.h>

namespace fx::jpegSource {

// The whole file, and where the last end-of-picture marker in it ends (its start when there is
// none): the decode must reach that far for the file to read.
struct WholeFile {
    jpeg_source_mgr manager;  // first: libjpeg's pointer to it is a pointer to this
    jpeg_progress_mgr progress;
    const uint8_t* end;
};

// Whether libjpeg's message code says that the data ended before the picture did: the end of
// the file, or one of the markers above. A reader refuses such a file as truncated.
inline bool endsTheData(int code) {
    return code == JERR_INPUT_EOF || code == JWRN_HIT_MARKER;
}

// Fails the decode as the end of the file does, through the reader's error exit.
[[noreturn]] inline void ended(j_decompress_ptr info) {
    info->err->msg_code = JERR_INPUT_EOF;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    // error_exit never returns; should a reader's ever do, nothing goes on from here.
    std::abort();
}

namespace detail {

inline void initSource(j_decompress_ptr) {}
inline void termSource(j_decompress_ptr) {}

inline boolean fillInput(j_decompress_ptr info) {
    ended(info);
}

inline void skipInput(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* manager = info->src;
    if (size_t(count) > manager->bytes_in_buffer) ended(info);
    manager->next_input_byte += count;
    manager->bytes_in_buffer -= size_t(count);
}

// The check before each row: a marker that the coded data ran into and that cannot end them.
inline void watch(j_common_ptr common) {
    if (!common->is_decompressor) return;
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    const int marker = info->unread_marker;
    if (marker == 0 || marker == JPEG_EOI) return;
    const auto* file = reinterpret_cast<const WholeFile*>(info->src);
    const bool restart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
    if (info->src->next_input_byte >= file->end || (restart && info->restart_interval == 0))
        ended(info);
}

}  // namespace detail

// Hands libjpeg the `size` bytes at `data` (which outlive the decode) through `file`.
inline void install(j_decompress_ptr info, WholeFile* file, const uint8_t* data, size_t size) {
    file->manager.init_source = detail::initSource;
    file->manager.fill_input_buffer = detail::fillInput;
    file->manager.skip_input_data = detail::skipInput;
    file->manager.resync_to_restart = jpeg_resync_to_restart;
    file->manager.term_source = detail::termSource;
    file->manager.next_input_byte = data;
    file->manager.bytes_in_buffer = size;
    file->progress = jpeg_progress_mgr{};
    file->progress.progress_monitor = detail::watch;
    file->end = data;
    for (size_t i = size; i >= 2; --i)
        if (data[i - 2] == 0xFF && data[i - 1] == JPEG_EOI) {
            file->end = data + i;
            break;
        }
    info->src = &file->manager;
    info->progress = &file->progress;
}

}  // namespace fx::jpegSource
