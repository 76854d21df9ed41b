// Free helpers shared by the whole program: tolerant number parsing, decade stepping, complex
// interpolation, 2x2 complex matrices with S/T conversion, fixture file names, readout formatting and
// colour arithmetic. None of them keeps state.
#pragma once

#include "model/Complex.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

// ---- Numbers and complex values ----

// Reads a number written with '.' or ',' as decimal point (blanks around it are ignored), independent
// of the process locale. Throws EConvertError for anything else, empty text included.
double StrToFloatAnySeparator(std::string_view text);

TComplex PolarToComplex(double magnitude, double angle);
// Magnitude linear and phase along the shorter way round; a zero end falls back to linear
// interpolation of real and imaginary parts. t outside 0..1 extrapolates.
TComplex InterpolateComplex(const TComplex& a, const TComplex& b, double t);
// Moves value by steps of a size that follows its decade (one tenth of it, at least minStep) and
// snaps the result to a multiple of that step.
void StepValueByDecade(double& value, int steps, double minStep);
// Splits a line at blanks, TAB, '|', ';', '!', ':' and '"' and converts the pieces in order; the first
// piece that is no number ends the list.
void ParseDoubleList(std::string_view text, std::vector<double>& list);

// The nearest multiple of step to x, halves going up (computed in extended precision).
double RoundToMultiple(double step, double x);
// |x|; the most negative value saturates to the largest positive one.
std::int32_t AbsInt(std::int32_t x);

// ---- 2x2 complex matrices: elements 11, 12, 21, 22 (row by row); also two-port S and T parameters ----

using TMatrix2x2 = std::array<TComplex, 4>;
inline constexpr std::size_t kM11 = 0;
inline constexpr std::size_t kM12 = 1;
inline constexpr std::size_t kM21 = 2;
inline constexpr std::size_t kM22 = 3;

TMatrix2x2 MultiplyMatrix2x2(const TMatrix2x2& a, const TMatrix2x2& b);
TMatrix2x2 SubtractMatrix2x2(const TMatrix2x2& a, const TMatrix2x2& b);
// A singular matrix is inverted with 1e-9 in place of its determinant, so the result stays finite.
TMatrix2x2 InvertMatrix2x2(const TMatrix2x2& m);
// Transfer parameters that cascade by multiplication in signal order. S21 (or T11 back) that counts
// as zero is replaced by 1e-9.
TMatrix2x2 SParamsToTParams(const TMatrix2x2& s);
TMatrix2x2 TParamsToSParams(const TMatrix2x2& t);

// ---- Files and folders ('/' separates folders; stored names may also use '\') ----

// The data folder with a trailing '/'.
std::string GetProgramFolder();
// Adds ext (with its dot) when the name has a file part without an extension; returns the name.
std::string SetDefaultExtension(std::string& fileName, std::string_view ext);
// GetProgramFolder() + "FixtureSim/", created with missing parents when asked (EFileError on failure).
std::string GetFixtureFolder(bool create);
// Default extension ".s2p" and default folder FixtureSim. With create set, the file's folder is made
// and an existing file of that name is deleted, ready to be written (EFileError on failure).
std::string MakeFixtureFileName(std::string fileName, bool create);

// ---- Readouts (always '.' as decimal point) ----

// The value as "% .9f" cut to its first digits + 2 characters, then a blank and the unit if any.
std::string FormatFixedDigits(int digits, std::string_view unit, double value);
// The value in a number pattern such as "####0.0#####" (minimum integer digits from the '0's before
// the point, then required '0' and optional '#' decimals; rounding half away from zero), then a blank
// and the unit if any. A ',' before the point groups thousands; quoted or other text before the first
// or after the last placeholder is kept there; "pos;neg;zero" sections format negative values (without
// their sign) and values that round to zero apart. An empty pattern gives the shortest exact text.
std::string FormatFloatWithUnit(std::string_view pattern, std::string_view unit, double value);
// The general number format: at most `digits` significant digits without trailing zeros, in plain
// notation unless the exponent reaches `digits` or falls below -5 ("1.5E-7"); '.' as decimal point.
std::string FormatGeneral(double value, int digits);

// ---- Colours: red in bits 0-7, green 8-15, blue 16-23 ----

using TColor = std::uint32_t;
// A colour with this flag names a system colour by the index in its low byte.
inline constexpr TColor kSystemColorFlag = 0x80000000u;

// System colours resolved to plain RGB (the classic desktop scheme); other colours pass unchanged.
TColor ColorToRGB(TColor color);
std::uint8_t GetRedValue(TColor color);
std::uint8_t GetGreenValue(TColor color);
std::uint8_t GetBlueValue(TColor color);
TColor MakeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
TColor InvertColor(TColor color);
TColor GrayColor(TColor color);
// Each channel times the factor, truncated and kept within 0..255.
TColor ScaleColor(TColor color, double factor);
// Light channels (above 128) darken and dark ones brighten by 5 per step, on the raw colour value;
// every channel stays within 0..255 whatever the step count.
TColor StepColor(TColor color, int steps);

} // namespace zorvat
