// The ripple limit editor of the analysis dialog: begin and end stimulus, the allowed ripple and the type
// ("OFF", "ON") of each segment, every number typed as the grid shows it; ".rlm" files.
#pragma once

#include "dialogs/LimitEditUnit.h"

namespace zorvat {

class TRippleEditFrm : public TTestTableFrm {
public:
    TRippleEditFrm(QWidget* owner, TFilesPrompts prompts);

protected:
    int SegmentCount(TMeasurement& trace) const override;
    std::vector<std::string> RowTexts(TMeasurement& trace, int segment) const override;
    void InsertSegment(TMeasurement& trace, int segment) override;
    void DeleteSegment(TMeasurement& trace, int segment) override;
    void EditColumn(int col, int segment, char key) override;
    void SaveFile(TMeasurement& trace, const std::string& path) override;
    void LoadFile(TMeasurement& trace, const std::string& path) override;
    std::vector<int> ColumnWidths(int w3, int w6, int w12) const override;
};

} // namespace zorvat
