// A ganged pair: two range records followed by a toggle. While the toggle is on, the second
// value follows the first and is disabled in the parameter tree.

#include "effectkit/plugin.h"

namespace fx {

void Plugin::gangedValues(int index, double* first, double* second) const {
    const double x = doubleValue(index);
    if (first) *first = x;
    if (second) *second = boolValue(index + 2) ? x : doubleValue(index + 1);
}

void Plugin::gangedValuesF(int index, float* first, float* second) const {
    double x, y;
    gangedValues(index, &x, &y);
    if (first) *first = float(x);
    if (second) *second = float(y);
}

int Plugin::linkGang(int changedIndex, int index) {
    if (changedIndex == index) {
        if (!boolValue(index + 2)) return 0;
        ParamRecord& second = *param(index + 1);
        second.v.range.value = doubleValue(index);
        second.setChangedByEffect(true);
        return 1;
    }
    if (changedIndex == index + 2) {
        param(index + 1)->setEnabled(!boolValue(index + 2));
        return 1;
    }
    return 0;
}

}  // namespace fx
