#pragma once

// Four single-precision components. Each operation works component-wise and
// rounds its result to single precision, which the tone curves rely on.
class CVector4 {
public:
    constexpr CVector4() = default;
    constexpr CVector4(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue)
    {
    }

    constexpr CVector4 operator+(const CVector4& other) const
    {
        return {x + other.x, y + other.y, z + other.z, w + other.w};
    }
    constexpr CVector4 operator-(const CVector4& other) const
    {
        return {x - other.x, y - other.y, z - other.z, w - other.w};
    }
    constexpr CVector4 operator*(const CVector4& other) const
    {
        return {x * other.x, y * other.y, z * other.z, w * other.w};
    }
    constexpr bool operator==(const CVector4&) const = default;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};
