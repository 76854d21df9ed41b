/*
 * Keeps one table of chart words, indexed by TChartWord, that starts as the English strings and is
 * overwritten in place by TranslateChartWords. ChartWord returns a reference into that table, so a
 * later translation changes the text that any held reference shows.
 */
#include "display/ChartWords.h"

#include "platform/LanguageDM.h"

#include <array>
#include <cstddef>

namespace zorvat {

namespace {

// Both arrays are sized by the enum's Count, so the English list needs one string per enumerator,
// in enum order.
constexpr std::size_t kCount = static_cast<std::size_t>(TChartWord::Count);

// clang-format off
constexpr std::array<const char*, kCount> kEnglish = {
    "Tr",    "Gat",    "Del",     "Smo",           "PhO",    "Emb",    "Dmb",   "Mem",   "Pass",
    "Fail",  "Center", "Start",   "Stop",          "Span",   "Adjust", "Low",   "High",  "Min",
    "Max",   "Pk",     "Caption", "Change",        "Sweep",  "Points", "IFBW",  "Power", "Shift",
    "Meas",  "Scale",  "Ref",     "Ref. Position", "Marker", "mean",   "s.dev", "p-p",   "gain",
    "slope", "dev",    "BW",      "cent",          "low",    "high",   "loss",  "rej",
    "low-pass needs start = step"};
// clang-format on

std::array<std::string, kCount>& Words() {
    // Built on the first call, so ChartWord works in English before any translation runs.
    static std::array<std::string, kCount> words = [] {
        std::array<std::string, kCount> english;
        for (std::size_t i = 0; i < kCount; ++i)
            english[i] = kEnglish[i];
        return english;
    }();
    return words;
}

} // namespace

const std::string& ChartWord(TChartWord word) {
    // The index is not checked: word must be below Count.
    return Words()[static_cast<std::size_t>(word)];
}

void TranslateChartWords() {
    std::array<std::string, kCount>& words = Words();
    // Each pass translates the English source, never the current text, so repeated calls do not
    // translate a translation.
    for (std::size_t i = 0; i < kCount; ++i)
        words[i] = Translate(kEnglish[i]);
}

} // namespace zorvat
