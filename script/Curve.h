#pragma once

#include <cstddef>
#include <vector>

#include "script/CurveNode.h"

// An open chain of cubic Bezier spans: span k runs from node k (its position,
// then its outgoing handle) to node k + 1 (its incoming handle, then its
// position). All arithmetic is single precision, rounded after every operation.
class CCurve {
public:
    void AppendNode(const CCurveNode& node) { nodes.push_back(node); }

    // The point at parameter t in [0, 1], spread evenly over the spans; t = 1
    // is the end of the last span. Fewer than two nodes give the zero vector.
    CVector4 Evaluate(float t) const;

private:
    std::vector<CCurveNode> nodes;
};
