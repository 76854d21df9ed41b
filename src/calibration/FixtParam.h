// S-parameters of one Touchstone file (one-port or two-port) held in memory and interpolated at any
// frequency: the data behind fixture de-embedding/embedding and database calibration standards.
#pragma once

#include "model/Complex.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvat {

class TFixtParam {
public:
    // Touchstone lines longer than this are not data of ours: they are skipped.
    static constexpr std::size_t kMaxLineLength = 639;

    // Replace the contents with a one-port file's data. target 11, 12, 21 or 22 names the list that
    // receives the file's parameter; the other three get 0 at every frequency. Bad content, a missing
    // or unreadable file and an invalid target leave the object empty: callers test
    // GetFrequencyCount(). A name without extension gets ".s2p", one without folder is looked up in
    // the fixture folder.
    void LoadOnePortFile(const std::string& name, int target);
    // Replace the contents with a two-port file's data (S11, S21, S12, S22 in file order).
    void LoadTwoPortFile(const std::string& name);
    // The same readers on text already in memory (no name resolution).
    void ParseOnePortText(std::string_view text, int target);
    void ParseTwoPortText(std::string_view text);

    void Clear();
    // Why the last load of a file left the object empty (empty after a load that read data), for the
    // callers that report it.
    const std::string& GetLoadError() const { return LoadError; }
    std::int32_t GetFrequencyCount() const { return static_cast<std::int32_t>(Frequencies.size()); }

    // The four parameters at fMHz: linear in magnitude and wrapped phase between the bracketing
    // points, extrapolated from the first or last interval outside the data. Fewer than two stored
    // frequencies give zeros.
    void Interpolate(double fMHz, TComplex& s11, TComplex& s21, TComplex& s12, TComplex& s22) const;

    const std::vector<double>& GetFrequencies() const { return Frequencies; }
    const std::vector<TComplex>& GetS11() const { return S11; }
    const std::vector<TComplex>& GetS21() const { return S21; }
    const std::vector<TComplex>& GetS12() const { return S12; }
    const std::vector<TComplex>& GetS22() const { return S22; }

private:
    void Parse(std::string_view text, bool twoPort, int target);
    // Parse; should memory run out, the object ends empty rather than the error escaping the reader.
    void ParseOrClear(std::string_view text, bool twoPort, int target);
    // Keeps why a load left the object empty: the read error, else what the parser found.
    void NoteLoadResult(const std::string& readError);

    std::vector<double> Frequencies; // MHz, in file order
    std::vector<TComplex> S11;
    std::vector<TComplex> S21;
    std::vector<TComplex> S12;
    std::vector<TComplex> S22;
    std::string LoadError;
};

} // namespace zorvat
