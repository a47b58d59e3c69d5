/*
 * Constructs, re-initialises and destroys parameter records. Every init call goes through
 * setLabels, which frees what the old type owned and zeroes the value union, and then fills the
 * fields of one type. A record owns only the image-file path, the custom object and a copied key;
 * labels, list items and uncopied keys are borrowed pointers that must outlive it.
 */
#include <cstdlib>
#include <cstring>

#include "effectkit/plugin.h"

namespace fx {

namespace {
// A malloc copy including the terminator, so std::free can release it; a failed malloc throws
// std::bad_alloc instead of returning null.
char* copyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text, n);
    return copy;
}
}  // namespace

ParamRecord::ParamRecord() {
    std::memset(&v, 0, sizeof v);
    type = ParamNone;
    flags = ParamEnabled | ParamChanged;
}

// The union member freed is chosen by type, so type must match the data last initialised.
ParamRecord::~ParamRecord() {
    if (type == ParamImageFile) std::free(v.imageFile.path);
    if (type == ParamCustom) delete v.custom.object;
    if (flags & ParamOwnsKey) std::free(const_cast<char*>(key));
}

// l and k are stored as bare pointers, and k is not copied; the union is zeroed only after the old
// owned data is freed.
void ParamRecord::setLabels(const char* k, const char* l, int32_t t) {
    // Re-initialising a record must not leak what the old type owned.
    if (type == ParamImageFile) std::free(v.imageFile.path);
    if (type == ParamCustom) delete v.custom.object;
    std::memset(&v, 0, sizeof v);
    setKey(k, false);
    label = l;
    type = t;
}

// This is a no-op when the bit already has the wanted state, so ParamChanged is raised only by a
// real flip with markChanged set.
void ParamRecord::setFlag(uint32_t bit, bool on, bool markChanged) {
    if (bool(flags & bit) == on) return;
    flags = on ? (flags | bit) : (flags & ~bit);
    if (markChanged) flags |= ParamChanged;
}

void ParamRecord::initInput(const char* k, const char* l, uint8_t definitionByte) {
    setLabels(k, l, ParamInput);
    v.input.image = nullptr;
    v.input.definitionByte = definitionByte;
    v.input.one = 1;
}

void ParamRecord::initRange(const char* k, const char* l, double minimum, double maximum,
                            double defaultValue, int decimals) {
    setLabels(k, l, ParamRange);
    v.range.value = defaultValue;
    v.range.minimum = minimum;
    v.range.maximum = maximum;
    v.range.defaultValue = defaultValue;
    v.range.decimals = decimals;
}

void ParamRecord::initToggle(const char* k, const char* l, bool defaultValue) {
    setLabels(k, l, ParamToggle);
    v.toggle.value = v.toggle.defaultValue = defaultValue ? 1 : 0;
}

void ParamRecord::initList(const char* k, const char* l, const char* const* items, int count,
                           int defaultIndex) {
    setLabels(k, l, ParamList);
    v.list.value = defaultIndex;
    // items is kept as a pointer, not copied; the array must outlive the record.
    v.list.items = items;
    v.list.count = count;
    v.list.defaultValue = defaultIndex;
}

void ParamRecord::initColor(const char* k, const char* l, double red, double green, double blue) {
    setLabels(k, l, ParamColor);
    v.color.value[0] = v.color.defaultValue[0] = red;
    v.color.value[1] = v.color.defaultValue[1] = green;
    v.color.value[2] = v.color.defaultValue[2] = blue;
}

void ParamRecord::initPoint(const char* k, const char* l, double x, double y) {
    setLabels(k, l, ParamPoint);
    v.point.value[0] = v.point.defaultValue[0] = x;
    v.point.value[1] = v.point.defaultValue[1] = y;
}

void ParamRecord::initGroup(const char* k, const char* l, bool open) {
    setLabels(k, l, ParamGroup);
    setOpen(open);
}

void ParamRecord::initGroupEnd() {
    setLabels(nullptr, nullptr, ParamGroupEnd);
}

void ParamRecord::initImageFile(const char* k, const char* l, int first, int second,
                                const char* defaultPath) {
    setLabels(k, l, ParamImageFile);
    v.imageFile.slot1 = first;
    v.imageFile.slot0 = second;
    v.imageFile.defaultPath = defaultPath;
    setText(defaultPath);
}

// A previously owned key is freed first. With copy and a non-null k the record owns a malloc copy;
// otherwise it only points at k, null included.
void ParamRecord::setKey(const char* k, bool copy) {
    if (flags & ParamOwnsKey) std::free(const_cast<char*>(key));
    key = nullptr;
    flags &= ~ParamOwnsKey;
    if (copy && k) {
        key = copyText(k);
        flags |= ParamOwnsKey;
    } else {
        key = k;
    }
}

void ParamRecord::setText(const char* text) {
    std::free(v.imageFile.path);
    v.imageFile.path = nullptr;
    // Null or empty text leaves no path at all rather than an empty string.
    if (text && *text) v.imageFile.path = copyText(text);
}

}  // namespace fx
