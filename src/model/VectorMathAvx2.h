// The AVX2 forms of VectorMath's functions, built with AVX2 and FMA enabled: call them only where the
// processor has both.
#pragma once

#include <cstddef>

namespace zorvat {

void VectorLog10Avx2(const double* x, std::size_t n, double* out);
void VectorAtan2Avx2(const double* y, const double* x, std::size_t n, double* out);

} // namespace zorvat
