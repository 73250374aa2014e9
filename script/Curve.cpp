#include "script/Curve.h"

namespace {

// De Casteljau's construction: repeatedly replace the points by the points
// that divide each neighbouring pair at u, until one is left.
CVector4 BezierPoint(std::vector<CVector4> points, float u)
{
    if (points.size() < 2)
        return {};
    const CVector4 step(u, u, u, u);
    while (points.size() > 1) {
        for (std::size_t j = 0; j + 1 < points.size(); ++j)
            points[j] = points[j] + (points[j + 1] - points[j]) * step;
        points.pop_back();
    }
    return points.front();
}

} // namespace

CVector4 CCurve::Evaluate(float t) const
{
    const std::size_t count = nodes.size();
    if (count < 2)
        return {};
    const auto spans = static_cast<float>(count - 1);
    const float spanLength = 1.0f / spans;
    // t = 1 (or beyond) falls at the end of the last span, not the start of a new one.
    const float scaled = spans * t;
    std::size_t span = 0;
    if (scaled >= spans)
        span = count - 2;
    else if (scaled > 0.0f)
        span = static_cast<std::size_t>(scaled);
    // The offset into the span is formed in double and rounded once, then scaled.
    const auto offset =
        static_cast<float>(static_cast<double>(t) - static_cast<double>(span) * static_cast<double>(spanLength));
    const float u = spans * offset;

    const CCurveNode& from = nodes[span];
    const CCurveNode& to = nodes[span + 1];
    return BezierPoint({from.position, from.outgoingHandle, to.incomingHandle, to.position}, u);
}
