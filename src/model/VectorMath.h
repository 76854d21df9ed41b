// Logarithm and arctangent over whole arrays, from the SLEEF vector library (its u10 functions: within
// 1 ulp of the exact result), on the widest vector unit the processor has.
#pragma once

#include <cstddef>

namespace zorvat {

// Whether the processor has AVX2 and FMA: the one probe that picks every vector path.
bool HasAvx2();
// out[i] = log10(x[i]) for i < n.
void VectorLog10(const double* x, std::size_t n, double* out);
// out[i] = atan2(y[i], x[i]) for i < n.
void VectorAtan2(const double* y, const double* x, std::size_t n, double* out);

} // namespace zorvat
