// The cable editor's row operations on the scanner module's table: they keep the module's limits, never
// empty the table and make the edited row the current cable.
#include "dialogs/CableEditUnit.h"
#include "dialogs/ScannerModuleDouble.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zorvat::test {
namespace {

// Each test gets its own data folder and a scanner module; the helpers below rewrite that module's
// cable table through its own insert and delete calls.
class CableRows : public ::testing::Test {
protected:
    // Declared before module, so the folder exists before the module is made and is destroyed
    // after it, because members are built in declaration order and destroyed in reverse.
    ScopedDataFolder dir;
    std::unique_ptr<TScannerModule> module = MakeIdleScannerModule();

    // A table of `n` rows named "c0".."c<n-1>", velocity 0.5 + i/100.
    void Table(int n) {
        // Deletes from the front until nothing is left, so rows from the module's start-up table
        // or from an earlier case never mix into the new table; Table(0) leaves the table empty on
        // purpose.
        while (module->CableStdsCount() > 0)
            module->CableStdsDelete(0);
        // Row i is {name, velocity, loss, frequency}; for example, i = 2 gives {"c2", 0.52, 0.2,
        // 1000}.
        for (int i = 0; i < n; ++i)
            module->CableStdsInsert(i, {"c" + std::to_string(i), 0.5 + i / 100.0, 0.1 * i, 1000.0});
    }
    // Collects the names in table order, so a whole table can be compared in one expectation.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < module->CableStdsCount(); ++i)
            names.push_back(module->CableStdsItem(i).Name);
        return names;
    }
};

TEST_F(CableRows, AddInsertsAtTheSelectedRowAndSelectsIt) {
    // Each case gives the table size, the selected row passed to the add, the index the new row
    // must land at, and the whole table expected afterwards.
    const struct {
        int rows;
        int selected;
        int at;
        std::vector<std::string> names;
    } cases[] = {
        {5, 3, 3, {"c0", "c1", "c2", "New cable", "c3", "c4"}},
        {2, 0, 0, {"New cable", "c0", "c1"}},
        {2, 7, 2, {"c0", "c1", "New cable"}}, // past the end: at the end
        {2, -1, 2, {"c0", "c1", "New cable"}},
        {0, 0, 0, {"New cable"}},
    };
    // The velocity factor is set to 0.3 before each add, so reading 1.0 afterwards shows that the
    // new row's values were taken over as the current cable.
    for (const auto& c : cases) {
        Table(c.rows);
        module->SetVelocityFactor(0.3);
        // A selection past the end (7) and a negative one (-1) both append: in a two-row table the
        // new row lands at index 2; an empty table takes it at 0.
        EXPECT_EQ(AddCableRow(*module, c.selected), c.at) << c.rows << " rows, selected " << c.selected;
        EXPECT_EQ(Names(), c.names) << c.rows << " rows, selected " << c.selected;
        EXPECT_EQ(module->GetCableStdIndex(), c.at);
        // The new row's defaults are velocity 1.0, loss 0 and frequency 1000, read back through
        // both the module and the stored row.
        EXPECT_DOUBLE_EQ(module->VelocityFactor, 1.0) << "the new row is the current cable";
        EXPECT_DOUBLE_EQ(module->CableLoss, 0.0);
        EXPECT_DOUBLE_EQ(module->CableStdsItem(c.at).Frequency, 1000.0);
    }
}

TEST_F(CableRows, DeleteSelectsTheNextRowAndKeepsTheLastOne) {
    Table(3);
    // Removing c1 from c0, c1, c2 moves c2 up to index 1, which stays selected, so c2's velocity
    // 0.52 becomes the factor in use.
    EXPECT_TRUE(DeleteCableRow(*module, 1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"c0", "c2"}));
    EXPECT_EQ(module->GetCableStdIndex(), 1);
    EXPECT_DOUBLE_EQ(module->VelocityFactor, 0.52) << "the row that moved up is in use";
    // Index 1 is now the last row; deleting it selects the new last row, c0 at index 0, whose
    // velocity is 0.5.
    EXPECT_TRUE(DeleteCableRow(*module, 1));
    EXPECT_EQ(module->GetCableStdIndex(), 0) << "the new last row";
    EXPECT_DOUBLE_EQ(module->VelocityFactor, 0.5);
    // The delete refuses to leave an empty table and returns false with c0 still in place.
    EXPECT_FALSE(DeleteCableRow(*module, 0)) << "the only row stays";
    EXPECT_EQ(Names(), std::vector<std::string>{"c0"});
    // Indices past the end or below zero are refused in the same way.
    EXPECT_FALSE(DeleteCableRow(*module, 5));
    EXPECT_FALSE(DeleteCableRow(*module, -1));
    Table(0);
    // An already empty table also gives false.
    EXPECT_FALSE(DeleteCableRow(*module, 0));
}

TEST_F(CableRows, TypedCellsStayWithinTheModulesLimits) {
    const struct {
        // The setter under test, the value typed into the cell, a pointer to the TCableStd field
        // it writes, and the value expected to be stored.
        void (*set)(TScannerModule&, std::int32_t, double);
        double typed;
        // A pointer to a data member lets one case table check Velocity, CableLoss and Frequency
        // alike.
        double TCableStd::*field;
        double stored;
    } cases[] = {
        {SetCableVelocity, 0.0, &TCableStd::Velocity, 0.001},
        {SetCableVelocity, -2.0, &TCableStd::Velocity, 0.001},
        {SetCableVelocity, 1.5, &TCableStd::Velocity, 1.0},
        {SetCableVelocity, 0.66, &TCableStd::Velocity, 0.66},
        {SetCableLoss, -1.0, &TCableStd::CableLoss, 0.0},
        {SetCableLoss, 2000.0, &TCableStd::CableLoss, 1000.0},
        {SetCableLoss, 0.157, &TCableStd::CableLoss, 0.157},
        {SetCableFrequency, 0.5, &TCableStd::Frequency, 0.5},
    };
    for (const auto& c : cases) {
        // A fresh six-row table per case and row 4, an inner row, so each case starts from known
        // values. Velocity is clamped to 0.001..1.0 and loss to 0..1000, while a frequency of 0.5
        // is kept as typed.
        Table(6);
        c.set(*module, 4, c.typed);
        EXPECT_DOUBLE_EQ(module->CableStdsItem(4).*c.field, c.stored) << "typed " << c.typed;
        EXPECT_EQ(module->GetCableStdIndex(), 4) << "the edited row is the current cable";
    }
    Table(2);
    // Row 1 of a two-row table: the typed 0 is stored as 0.001, and because the edited row becomes
    // current, the factor is 0.001 too.
    SetCableVelocity(*module, 1, 0.0);
    EXPECT_DOUBLE_EQ(module->VelocityFactor, 0.001) << "no velocity factor of 0 reaches the conversions";
    // After NaN the row keeps the 0.001 stored by the previous call.
    SetCableVelocity(*module, 1, std::nan(""));
    EXPECT_DOUBLE_EQ(module->CableStdsItem(1).Velocity, 0.001) << "NaN changes nothing";
    // Index 2 is one past the end of a two-row table; the setter must not append a row for it.
    SetCableLoss(*module, 2, 5.0);
    EXPECT_EQ(module->CableStdsCount(), 2) << "a row outside the table is not made";
}

TEST_F(CableRows, NamesAreCutTo39Characters) {
    Table(2);
    // 50 characters are stored as their first 39.
    SetCableName(*module, 0, std::string(50, 'x'));
    EXPECT_EQ(module->CableStdsItem(0).Name, std::string(39, 'x'));
    SetCableName(*module, 1, "LMR-400");
    EXPECT_EQ(module->CableStdsItem(1).Name, "LMR-400");
    // A name edit also makes its row the current cable.
    EXPECT_EQ(module->GetCableStdIndex(), 1);
}

TEST_F(CableRows, RowTexts) {
    const struct {
        TCableStd row;
        int index;
        TCableRowText text;
    } cases[] = {
        {{"RG58", 0.659, 0.157, 1000.0}, 0, {"1", "RG58", "0.659", "0.157 dB/m", "1 GHz"}},
        {{"x", 1.0, 0.0, 0.5}, 4, {"5", "x", "1.0", "0 dB/m", "500 kHz"}},
        {{"y", 0.70001, 12.5, 2400.0}, 9, {"10", "y", "0.7", "12.5 dB/m", "2.4 GHz"}},
    };
    for (const auto& c : cases) {
        const TCableRowText t = CableRowText(c.row, c.index);
        EXPECT_EQ(t.Number, c.text.Number);
        EXPECT_EQ(t.Name, c.text.Name);
        EXPECT_EQ(t.Velocity, c.text.Velocity) << c.row.Velocity;
        EXPECT_EQ(t.Loss, c.text.Loss) << c.row.CableLoss;
        EXPECT_EQ(t.Frequency, c.text.Frequency) << c.row.Frequency;
    }
}

} // namespace
} // namespace zorvat::test
