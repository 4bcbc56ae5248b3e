/*
 * Stores the fill fraction, testing NaN before clamping because NaN defeats comparisons.
 */
#include "engine/ui/image.h"

#include <cmath>

namespace vorx {

void Image::SetFillAmount(float value) {
    m_fillAmount = std::isnan(value) ? 0.0f : Mathf::Clamp01(value);
}

}  // namespace vorx
