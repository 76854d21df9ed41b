#include "display/ChartWords.h"

#include <gtest/gtest.h>

namespace zorvat::test {
namespace {

// Each word stands at its own entry: a word missing from the middle of the table would shift the rest.
TEST(ChartWords, EnglishWordsWithoutALanguageModule) {
    TranslateChartWords();
    const struct {
        TChartWord word;
        const char* text;
    } cases[] = {{TChartWord::Tr, "Tr"},
                 {TChartWord::Mem, "Mem"},
                 {TChartWord::Pass, "Pass"},
                 {TChartWord::High, "High"},
                 {TChartWord::Pk, "Pk"},
                 {TChartWord::RefPosition, "Ref. Position"},
                 {TChartWord::Marker, "Marker"},
                 {TChartWord::SDev, "s.dev"},
                 {TChartWord::HighEdge, "high"},
                 {TChartWord::Rej, "rej"},
                 {TChartWord::LowPassGrid, "low-pass needs start = step"}};
    for (const auto& c : cases)
        EXPECT_EQ(ChartWord(c.word), c.text);
    for (int i = 0; i < static_cast<int>(TChartWord::Count); ++i)
        EXPECT_FALSE(ChartWord(static_cast<TChartWord>(i)).empty()) << "word " << i;
}

} // namespace
} // namespace zorvat::test
