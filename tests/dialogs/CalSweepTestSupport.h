// The calibrator over the real scanner on a scripted link, with the display settings, a kit module whose
// selected kit has offset standards, the scanner module and the wait window installed as the calibrator's
// sweep window: what the wait window and the calibration dialog run on without the program.
#pragma once

#include "calibration/CalibratorTestSupport.h"
#include "dialogs/WaitUnit.h"
#include "display/ViewPropertiesDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerTestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace zorvat::test {

// Runs the Qt event loop until done() holds; false after limitMs of real time.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

class CalSweepFixture : public ScannerFixture {
protected:
    CalSweepFixture() {
        kits = std::make_unique<TCalKitsModule>();
        kits->DataModuleCreate();
        kits->GetKits()->SelectKit(kOffsetKit);
        // The fixture keeps the scanner; the module only borrows it.
        module = std::make_unique<TScannerModule>(
            [this](TObject*) { return ScannerPtr(scanner.get(), [](ScannerControl*) {}); });
        cal = std::make_unique<TCalibratorModule>();
        cal->DataModuleCreate();
        cal->SetSweepWindow(&waitWindow);
        channel = AddRange(100, 6000, 51);
        cal->ActiveRangeSource = [this] { return channel; };
        ConnectReady();
    }
    ~CalSweepFixture() override {
        cal->SetSweepWindow(nullptr);
        cal.reset();
        module.reset();
        kits.reset();
    }

    TRange* Swept() {
        const auto& list = scanner->GetScanList();
        return list.empty() ? nullptr : list[static_cast<std::size_t>(scanner->GetCurrentItem())].Range;
    }

    // Answers points 0 .. lastPoint (all when negative) of the range being swept with the ratio at their
    // frequencies; the end record follows when every point was answered.
    void Answer(const std::function<TComplex(double)>& ratio, std::int32_t lastPoint = -1) {
        TRange* r = Swept();
        ASSERT_NE(r, nullptr);
        const TComplex ref(0.8, 0.3);
        std::vector<TCmdReply> replies;
        const std::int32_t last = lastPoint < 0 ? r->GetPointCount() - 1 : lastPoint;
        for (std::int32_t i = 0; i <= last; ++i)
            replies.push_back(
                PointReply(static_cast<std::uint16_t>(i), ratio(r->GetPointFrequency(i)) * ref, ref));
        if (lastPoint < 0)
            replies.push_back(EndReply());
        link->Deliver(replies);
    }

    TComplex Standard(int s, double f) const {
        const TCalKit& kit = *kits->GetKits()->GetSelectedKit();
        switch (s) {
        case kCalShort:
            return ShortReflection(kit, f * 1e6);
        case kCalOpen:
            return OpenReflection(kit, f * 1e6);
        case kCalLoad:
            return LoadReflection(kit, f * 1e6);
        default:
            return ThruTransmission(kit, f * 1e6);
        }
    }

    test::ScopedDataFolder folder;
    test::ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    TViewProperties props;
    test::ScopedValue<TViewProperties*> installedProps{ViewProperties, &props};
    std::unique_ptr<TCalKitsModule> kits;
    std::unique_ptr<TScannerModule> module;
    std::unique_ptr<TCalibratorModule> cal;
    TCalSweepWindow waitWindow;
    TRange* channel = nullptr;
};

} // namespace zorvat::test
