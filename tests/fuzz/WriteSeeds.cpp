// Writes the fuzz targets' seed corpora with the program's own writers, so the seeds are files the
// program really makes: fuzz_write_seeds <folder> (tests/data/fuzz). Touchstone, translation and
// emulation seeds are the test fixtures and built-in tables, which the program reads but does not write.
#include "analysis/LimitLine.h"
#include "analysis/TraceAnalysis.h"
#include "calibration/CalKitsDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "model/TraceTestSupport.h"
#include "platform/DataFolder.h"
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace zorvat;

namespace {

class IdleScanner : public ScannerControl {
public:
    bool IsConnected() const override { return false; }
    int GetState() const override { return 0; }
    bool IsStandby() const override { return false; }
    int GetScanItemCount() const override { return 0; }
    void SetState(int) override {}
    void StartItem(int) override {}
    void StartTriggered() override {}
    void StopSweep() override {}
    void Abort() override {}
    void RebuildScanList() override {}
    int RestartAveraging() override { return 0; }
    void SetReferenceSource(bool) override {}
    void Disconnect() override {}
    void HookSweepEnd(std::function<void(TObject*)>) override {}
    void NotifyStatusChange(TObject*, int) override {}
};

void WriteSegments(const fs::path& out) {
    zorvat::test::FakePointSetup setup;
    ScopedPointSetup installed(&setup);
    auto r = CreateOwned<TRange>(nullptr);
    RangeParam p = r->GetParam();
    p.SweepMode = kSweepSegment;
    r->SetParam(false, p,
                {{100, 200, 11, 1000, 0.5, -5}, {200, 200, 1, 300, 0, -10}, {900, 1400.25, 51, 10000, 0, 0}});
    r->SetSegmentListIFBW(true);
    r->SaveSegmentFile((out / "table.seg").string());
    IniFile state;
    r->SaveToIni(state, "RangeView0Range");
    state.SaveToFile((out / "state.cfg").string());
}

void WriteLimits(const fs::path& out) {
    zorvat::test::FakePointSetup setup;
    ScopedPointSetup installed(&setup);
    InstallTraceAnalysis();
    zorvat::test::FakeChannelView view;
    view.Traces->AddTrace(kModeS11, kFormatLogMag);
    TMeasurement& t = *view.Traces->GetTrace(0);
    TLimitLine& limit = *t.GetLimitLine();
    for (std::int32_t i = 0; i < 3; ++i) {
        limit.InsertSegment(i);
        limit.SetBegArgument(i, 100 + 50 * i);
        limit.SetEndArgument(i, 150 + 50 * i);
        limit.SetBegValue(i, -3 - i);
        limit.SetEndValue(i, -1.5);
        limit.SetLimitType(i, 1 + i % 2);
    }
    t.SetLimitTest(true);
    t.SaveLimitLineFile((out / "table.lim").string());
    TRippleLine& ripple = *t.GetRippleLine();
    for (std::int32_t i = 0; i < 2; ++i) {
        ripple.InsertSegment(i);
        ripple.SetEndArgument(i, 200 + 100 * i);
        ripple.SetBegArgument(i, 100 + 100 * i);
        ripple.SetRippleLimit(i, 0.5);
        ripple.SetRippleType(i, 1);
    }
    t.SaveRippleLineFile((out / "table.rlm").string());
    TraceEnvironment() = TTraceEnvironment{};
}

void WriteCables(const fs::path& out) {
    TScannerModule module(
        [](TObject*) { return ScannerPtr(new IdleScanner, std::default_delete<ScannerControl>()); });
    module.SaveCableList((out / "list.cbl").string());
}

void WriteKits(const fs::path& out, const fs::path& scratch) {
    SetDataFolder(scratch.string());
    TCalKitsModule module;
    module.DataModuleCreate();
    TCalKit& kit = *module.GetKits()->GetKit(0);
    kit.SetName(" Lab kit ");
    kit.GetStandard(kStdOpen)->SetC(1, 2.5e-26);
    kit.GetStandard(kStdThru)->SetTouchstoneFile("thru.s1p");
    kit.SaveToFile((out / "named.dat").string());
    module.SaveKits();
    fs::copy_file(TCalKitsModule::KitFileName(0), out / "CalKit01.dat", fs::copy_options::overwrite_existing);
    SetDataFolder("");
}

void WriteSynth(const fs::path& out) {
    auto kt3 = CreateOwned<TSynthesizerLV>(nullptr);
    auto kt90 = CreateOwned<TSynthesizerLV90>(nullptr);
    IniFile ini;
    kt3->SaveToIni(ini);
    kt90->SaveToIni(ini);
    ini.SaveToFile((out / "both.ini").string());
}

void WriteRegistry(const fs::path& out, const fs::path& scratch) {
    const fs::path file = scratch / "registry.ini";
    SetRegistryPaths((scratch / "machine.ini").string(), file.string());
    Registry user(RegistryRoot::CurrentUser);
    user.WriteString("\\Software\\zorvat", "Language", "EN");
    user.WriteInteger("\\Software\\zorvat", "CalKitNumber", 3);
    user.WriteInteger("\\Software\\zorvat", "UsbVendorId", 0x1209);
    SetRegistryPaths("", "");
    fs::copy_file(file, out / "registry.ini", fs::copy_options::overwrite_existing);
}

void WriteIni(const fs::path& out) {
    IniFile ini;
    ini.WriteString("Network analyzer", "Title", " Анализатор ");
    ini.WriteInteger("ScannerModule", "TriggerMode", 2);
    ini.WriteFloat("ScannerModule", "VelocityFactor", 0.66);
    ini.WriteBool("ViewProperties", "Grid", true);
    ini.SaveToFile((out / "state.cfg").string());
    WriteFileAtomic((out / "utf8.ini").string(), ini.GetText());
}

void CopyFixtures(const fs::path& out) {
    const fs::path root = ZORVAT_SOURCE_ROOT;
    for (const auto& entry : fs::directory_iterator(root / "tests/data/touchstone"))
        fs::copy_file(entry.path(), out / "touchstone" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    fs::copy_file(root / "resources/Translation_RU.txt", out / "language/Translation_RU.txt",
                  fs::copy_options::overwrite_existing);
    // The head of the built-in table: rows enough for every lookup path, small enough to mutate quickly.
    const auto table = ReadFileBytes((root / "resources/Emulation.txt").string());
    if (table) {
        const std::string text(table->begin(), table->end());
        std::size_t cut = 0;
        for (int line = 0; line < 40 && cut != std::string::npos; ++line)
            cut = text.find('\n', cut + 1);
        WriteFileAtomic((out / "emulation/head.txt").string(), std::string_view(text).substr(0, cut));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_write_seeds <corpus folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const zorvat::test::TempDir temp;
    const fs::path scratch = temp.Path();
    for (const char* sub : {"ini", "registry", "segment", "limit", "cable", "kit", "touchstone", "synth",
                            "language", "emulation"})
        fs::create_directories(out / sub);
    WriteSegments(out / "segment");
    WriteLimits(out / "limit");
    WriteCables(out / "cable");
    WriteKits(out / "kit", scratch);
    WriteSynth(out / "synth");
    WriteRegistry(out / "registry", scratch);
    WriteIni(out / "ini");
    CopyFixtures(out);
    return 0;
}
