// The system and service dialogs over the dialog fixture: a scanner module on a recording scanner, the
// kits and calibrator modules, the KT90 device, a main-window slot that the dialogs take over through
// their hook, and a way to act on a child dialog that runs modally.
#pragma once

#include "dialogs/DialogTestSupport.h"

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "dialogs/ServiceHooks.h"
#include "instrument/DeviceDM.h"
#include "instrument/ScannerDM.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace zorvat::test {

// A one-subscriber slot of the main window, as the program hands it to a dialog.
struct FakeSlot {
    std::function<void()> Handler;
    TEventHook Hook() {
        TEventHook hook;
        hook.Install = [this](std::function<void()> refresh) {
            return std::exchange(Handler, std::move(refresh));
        };
        hook.Restore = [this](std::function<void()> previous) { Handler = std::move(previous); };
        return hook;
    }
    void Fire() {
        if (Handler)
            Handler();
    }
};

// The scanner under the scanner module, recording the sweep control it is asked for. (Not the
// instrument tests' FakeScanner: the model tests' class of that name is linked into this program too.)
class RecordingScannerControl : public ScannerControl {
public:
    bool connected = true;
    int state = 0;
    std::vector<std::string> calls;

    bool IsConnected() const override { return connected; }
    int GetState() const override { return state; }
    bool IsStandby() const override { return false; }
    int GetScanItemCount() const override { return 1; }
    void SetState(int s) override { state = s; }
    void StartItem(int n) override {
        calls.push_back("Start " + std::to_string(n));
        state = 2;
    }
    void StartTriggered() override { calls.push_back("StartTriggered"); }
    void StopSweep() override {
        calls.push_back("Stop");
        state = 0;
    }
    void Abort() override { calls.push_back("Abort"); }
    void RebuildScanList() override { calls.push_back("Rebuild"); }
    int RestartAveraging() override { return 0; }
    void SetReferenceSource(bool) override {}
    void Disconnect() override { connected = false; }
    void HookSweepEnd(std::function<void(TObject*)>) override {}
    void NotifyStatusChange(TObject*, int) override {}
};

class ServiceFixture : public DialogFixture {
protected:
    ServiceFixture()
        : scannerModule([this](TObject*) { return ScannerPtr(&scanner, [](ScannerControl*) {}); }) {
        kits.DataModuleCreate();
        calibrator.DataModuleCreate();
    }
    ~ServiceFixture() override { calibrator.DataModuleDestroy(); }

    // Acts on the next modal window as soon as it is up (a child dialog run with exec); gives up after
    // two seconds, when nothing modal waits for it.
    static void WhenModal(std::function<void(QWidget*)> act) {
        auto* timer = new QTimer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act)] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible() && modal->property("acted").isNull()) {
                modal->setProperty("acted", true);
                timer->stop();
                timer->deleteLater();
                act(modal);
            } else if (++*tries > 200) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }

    ScopedDataFolder folder;
    ScopedRegistryPaths registry{folder / "machine.ini", folder / "user.ini"};
    TDevice device{kModelKT90};
    ScopedValue<TDevice*> installedDevice{Device, &device};
    RecordingScannerControl scanner;
    TScannerModule scannerModule;
    TCalKitsModule kits;
    TCalibratorModule calibrator;
    FakeSlot status;
};

} // namespace zorvat::test
