/*
 * Finds a box around the bulk of a model by ranking its corner coordinates on each axis separately
 * and taking one value near either end. Only positions count, the first three of each corner's
 * eight floats.
 */
#include "model/framing.h"

#include <algorithm>
#include <vector>

namespace kt::model {

void framingBounds(const QList<Batch> &batches, Vec3 &minimum, Vec3 &maximum)
{
    minimum = maximum = {0, 0, 0};
    qsizetype corners = 0;
    for (const Batch &b : batches)
        corners += b.vertices.size() / 8;
    if (corners == 0)
        return;
    std::vector<float> axis;
    axis.reserve(size_t(corners));
    const bool trim = corners >= 200;
    // With 200 corners, low is 2 and high 197, so two values drop off each end; with 199, low is 0
    // and high 198.
    const size_t low = trim ? size_t(double(corners) * kFramingTrim) : 0;
    const size_t high = trim ? size_t(corners) - 1 - low : size_t(corners) - 1;
    for (int i = 0; i < 3; ++i) {
        axis.clear();
        for (const Batch &b : batches)
            for (qsizetype k = i; k < b.vertices.size(); k += 8)
                axis.push_back(b.vertices[k]);
        std::nth_element(axis.begin(), axis.begin() + low, axis.end());
        minimum[i] = axis[low];
        std::nth_element(axis.begin(), axis.begin() + high, axis.end());
        maximum[i] = axis[high];
    }
}

}  // namespace kt::model
