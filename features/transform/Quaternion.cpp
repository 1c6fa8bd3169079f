/*
 * Multiplies two quaternions whose scalar part is w and returns a new vector; swapping the factors
 * reverses the cross-product terms in brackets.
 */
#include "features/transform/Quaternion.h"

#include "api/cpi/Vector4.h"

CVector4 CQuaternion::operator*(const CVector4& right) const
{
    return CVector4(w * right.x + right.w * x + (y * right.z - z * right.y),
                    w * right.y + right.w * y + (z * right.x - x * right.z),
                    w * right.z + right.w * z + (x * right.y - y * right.x),
                    w * right.w - (x * right.x + y * right.y + z * right.z));
}
