#pragma once

#include "script/Vector4.h"

// One node of a tone curve. The handles are absolute points, not offsets from
// the position: the outgoing handle shapes the span after the node, the
// incoming handle the span before it.
struct CCurveNode {
    CVector4 position;
    CVector4 outgoingHandle;
    CVector4 incomingHandle;
};
