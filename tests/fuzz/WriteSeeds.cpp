// Writes the fuzz targets' seed corpora with the program's own writers, so the seeds are files the
// program really makes: fuzz_write_seeds <folder> (tests/data/fuzz). Touchstone, translation and
// emulation seeds are the test fixtures and built-in tables, which the program reads but does not write;
// SCPI lines and firmware texts come from outside, so their seeds are written here as clients and
// vendors write them.
#include "DemoProgram.h"
#include "analysis/LimitLine.h"
#include "analysis/TraceAnalysis.h"
#include "app/StateFile.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorDM.h"
#include "instrument/ScannerDM.h"
#include "instrument/ScannerTestSupport.h"
#include "instrument/SynthezLV.h"
#include "instrument/SynthezLV90.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/MemoryTrace.h"
#include "model/RangeViewFrame.h"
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

// A scanner control that reports itself disconnected, idle and with no scan items, and ignores
// every command, so a scanner module can be built and its cable list saved with no instrument
// behind it.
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

// Builds a segment sweep under a fake point setup with three segments: one is a single point whose
// start and stop are both 200, another ends at the fractional 1400.25. It saves the segment table,
// then the range's own section of a state file. The setup is declared before the range, so the
// range is destroyed while the setup is still installed.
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

// Three limit segments step by 50 from 100, so segment 1 runs from 150 to 200 and from -4 to -1.5,
// and 1 + i % 2 gives the types 1, 2, 1. The ripple line then gets two segments, 100 to 200 and
// 200 to 300, each with its end argument set before its begin.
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
    // Puts the trace environment back to its default after the analysis installed above, so the
    // writers that run later start from the default.
    TraceEnvironment() = TTraceEnvironment{};
}

// The factory hands the module an IdleScanner owned through default_delete, so the module's
// pointer frees it. Nothing is swept; only the cable list is saved.
void WriteCables(const fs::path& out) {
    TScannerModule module(
        [](TObject*) { return ScannerPtr(new IdleScanner, std::default_delete<ScannerControl>()); });
    module.SaveCableList((out / "list.cbl").string());
}

// The data folder points at scratch while the kit module runs. One kit is saved on its own with a
// name padded by spaces, an open-standard C1 value and a thru standard that names a Touchstone
// file. Then all kits are saved, and kit 0's file is copied out as CalKit01.dat. The copy comes
// before the data folder is reset, so KitFileName(0) is read with scratch still set.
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

// Both synthesizer models save into the same ini, so one seed file holds what each writes.
void WriteSynth(const fs::path& out) {
    auto kt3 = CreateOwned<TSynthesizerLV>(nullptr);
    auto kt90 = CreateOwned<TSynthesizerLV90>(nullptr);
    IniFile ini;
    kt3->SaveToIni(ini);
    kt90->SaveToIni(ini);
    ini.SaveToFile((out / "both.ini").string());
}

// The registry is kept in the two ini files whose paths are set here, so the writes land in
// scratch. Three values go under the user root, the paths are reset, and the user file is copied
// out.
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

// One ini holds a string padded by spaces and written in Cyrillic, an integer, a float and a bool.
// It is written twice: once by its own SaveToFile and once as its GetText through WriteFileAtomic.
void WriteIni(const fs::path& out) {
    IniFile ini;
    ini.WriteString("Network analyzer", "Title", " Анализатор ");
    ini.WriteInteger("ScannerModule", "TriggerMode", 2);
    ini.WriteFloat("ScannerModule", "VelocityFactor", 0.66);
    ini.WriteBool("ViewProperties", "Grid", true);
    ini.SaveToFile((out / "state.cfg").string());
    WriteFileAtomic((out / "utf8.ini").string(), ini.GetText());
}

// Copies every file of the Touchstone fixture folder, Translation_RU.txt and the head of the
// emulation table. The target subfolders must already exist, and main creates them.
void CopyFixtures(const fs::path& out) {
    const fs::path root = ZORVAT_SOURCE_ROOT;
    for (const auto& entry : fs::directory_iterator(root / "tests/data/touchstone"))
        fs::copy_file(entry.path(), out / "touchstone" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    fs::copy_file(root / "resources/Translation_RU.txt", out / "language/Translation_RU.txt",
                  fs::copy_options::overwrite_existing);
    // The head of the built-in table: rows enough for every lookup path, small enough to mutate quickly.
    const auto table = ReadFileBytes((root / "resources/Emulation.txt").string());
    // If the table can't be read, no emulation seed is written and the run goes on.
    if (table) {
        const std::string text(table->begin(), table->end());
        std::size_t cut = 0;
        // Each turn moves cut to the next newline after it, with the first search starting at
        // index 1. After 40 turns cut is the 40th newline, so the head holds 40 lines without that
        // final newline. With fewer newlines cut becomes npos, the loop stops and substr keeps the
        // whole table.
        for (int line = 0; line < 40 && cut != std::string::npos; ++line)
            cut = text.find('\n', cut + 1);
        WriteFileAtomic((out / "emulation/head.txt").string(), std::string_view(text).substr(0, cut));
    }
}

// A set with terms on a sweep, every term its own value.
void MakeSet(TCalibr& set, const RangeParam& p, const TSegmentList& segments, double scale) {
    // The terms get one calibration point per point of the sweep built from p and the segments.
    // GetParam then copies the sweep's settings and segments into the set.
    const Owned<TRange> sweep(TRange::CreateFromParam(nullptr, p, segments));
    // Clear comes first because callers reuse one set for several calls.
    set.Clear();
    set.Terms = Create<TCalRange>(nullptr, *sweep);
    sweep->GetParam(set.Settings, set.Segments);
    for (std::int32_t i = 0; i < set.Terms->GetCount(); ++i) {
        TCalPoint& q = *set.Terms->GetCalPoint(i);
        for (int c = 0; c < 2; ++c) {
            // For example, with scale 0.8, point 2 at index c = 1 gets reflection tracking
            // 0.78+0.1j, directivity 0.002-0.02j, source match 0.03+0.004j and transmission
            // tracking 0.9+0.05j.
            q.SetReflectionTracking(c, {scale - 0.01 * i, 0.1 * c});
            q.SetDirectivity(c, {0.001 * i, -0.02});
            q.SetSourceMatch(c, {0.03, 0.002 * i});
            q.SetTransmissionTracking(c, {0.9, 0.05 * c});
        }
    }
    // The second method is RO only when scale is below 1. The linear set (1) gets none, while the
    // grid (0.8), segment (0.9) and low system (0.5) sets get RO.
    set.Method = {kMethodOP, scale < 1 ? kMethodRO : kMethodNone};
    set.KitLabel = "Lab kit";
    set.CalDate = 46000.5;
}

// A KT90 device is installed as the global Device for this scope, and each set is streamed to
// bytes and written whole. One set is refilled three times: 11 linear points from 100 to 300, an
// 848-point calibration grid, and two segments of 5 and 4 points.
void WriteCalibrations(const fs::path& out) {
    zorvat::test::FakePointSetup setup;
    ScopedPointSetup installed(&setup);
    TDevice device(kModelKT90);
    const zorvat::test::ScopedValue<TDevice*> installedDevice(Device, &device);
    const auto save = [&](const TCalibr& set, const char* name) {
        std::vector<std::uint8_t> stream;
        set.SaveToStream(stream);
        WriteFileAtomic((out / name).string(), stream);
    };
    TCalibr set;
    RangeParam linear = DefaultRangeParam();
    linear.MinFrequency = 100;
    linear.MaxFrequency = 300;
    linear.NPoints = 11;
    MakeSet(set, linear, {DefaultSegment()}, 1);
    save(set, "linear.bin");
    RangeParam grid = DefaultRangeParam();
    grid.SweepMode = kSweepCalGrid;
    grid.NPoints = 848;
    MakeSet(set, grid, {DefaultSegment()}, 0.8);
    save(set, "grid.bin");
    RangeParam segments = DefaultRangeParam();
    segments.SweepMode = kSweepSegment;
    MakeSet(set, segments, {{100, 200, 5, 1000, 0, -5}, {250, 400, 4, 300, 0, 0}}, 0.9);
    save(set, "segments.bin");
}

// The EEPROM image as the calibrator writes it into an instrument, from the image's base to its checksum.
class EepromWriter : public zorvat::test::ScannerFixture {
public:
    // TestBody is overridden empty so the fixture can be built directly, outside a test run.
    void TestBody() override {}

    // The module borrows the fixture's scanner through a no-op deleter, so the fixture keeps
    // ownership. WriteEeprom reports through the callback. The dispatcher is pumped for up to 100
    // turns while status still holds its starting value, Abandoned. Any result but Done returns an
    // empty image.
    std::vector<std::uint8_t> Write() {
        ConnectReady();
        TScannerModule module([this](TObject*) { return ScannerPtr(scanner.get(), [](ScannerControl*) {}); });
        TCalibratorModule cal;
        cal.DataModuleCreate();
        cal.SetSerialNumber(4711);
        RangeParam p = DefaultRangeParam();
        p.MinFrequency = 1;
        p.MaxFrequency = 100;
        p.NPoints = 7;
        MakeSet(*cal.SystemCalHigh, p, {DefaultSegment()}, 1);
        MakeSet(*cal.SystemCalLow, p, {DefaultSegment()}, 0.5);
        TEepromStatus status = TEepromStatus::Abandoned;
        cal.WriteEeprom([&](TEepromStatus s) { status = s; });
        for (int turn = 0; turn < 100 && status == TEepromStatus::Abandoned; ++turn)
            dispatcher.RunPending();
        std::vector<std::uint8_t> image;
        if (status != TEepromStatus::Done)
            return image;
        // The image runs from kEepromBase to one past the last key of Memory, and unwritten
        // addresses are 0. For example, writes at base to base+3 and at base+10 give 11 bytes,
        // with bytes 4 to 9 zero.
        const std::uint32_t end = link->Memory.rbegin()->first + 1;
        for (std::uint32_t a = kEepromBase; a < end; ++a)
            image.push_back(link->Memory.count(a) ? link->Memory[a] : 0);
        cal.DataModuleDestroy();
        return image;
    }
};

// An empty image stops the whole run with status 1, so the corpus never lacks the image without
// notice.
void WriteEepromImage(const fs::path& out) {
    EepromWriter writer;
    const std::vector<std::uint8_t> image = writer.Write();
    if (image.empty()) {
        std::fprintf(stderr, "The EEPROM image was not written\n");
        std::exit(1);
    }
    WriteFileAtomic((out / "image.bin").string(), image);
}

// One Intel-HEX record: length, address, type, data and the two's complement checksum.
std::string HexRecordLine(std::uint16_t address, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    static const char* digits = "0123456789ABCDEF";
    // The count byte can hold data sizes only up to 255; callers here pass at most 16.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    // The checksum makes all bytes sum to 0 mod 256. The end record (0, 1, {}) sums to 1 and gets
    // FF, giving ":00000001FF" and CRLF.
    bytes.push_back(static_cast<std::uint8_t>(-sum & 0xFF));
    std::string line = ":";
    for (std::uint8_t b : bytes) {
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    return line + "\r\n";
}

// Four data records at 0x0000, 0x0100, 0x0200 and 0x0300 carry the bytes 0 to 63 in order. A blank
// line, a three-byte record at 0xFFF0 and the end record follow. The loader text mixes upper and
// lower case digits, a one-digit value and an empty line.
void WriteFirmwareTexts(const fs::path& out) {
    std::string hex;
    for (std::uint16_t block = 0; block < 4; ++block) {
        std::vector<std::uint8_t> data;
        for (int k = 0; k < 16; ++k)
            data.push_back(static_cast<std::uint8_t>(block * 16 + k));
        hex += HexRecordLine(static_cast<std::uint16_t>(0x0100 * block), 0, data);
    }
    hex += "\r\n" + HexRecordLine(0xFFF0, 0, {0x02, 0x00, 0x80}) + HexRecordLine(0, 1, {});
    WriteFileAtomic((out / "anchor.hex").string(), hex);
    WriteFileAtomic((out / "blackfin.ldr").string(), "0x00\n0xAD\n\n0x7\n0xff\n");
}

// Lines as clients send them: common commands, queries over the tree, path continuation after ';', quoted
// strings with separators inside, a wait, an error to read back, and a line beyond the target's bound.
// The first byte is the target's piece size.
void WriteScpiLines(const fs::path& out) {
    // The script starts as a std::string so the literals and the 400-character line can be joined
    // with +, with the piece-size byte first.
    const std::string script = std::string("\x07") +
                               "*RST;*CLS\n*IDN?\n*ESE 60;*ESE?;*SRE?;*STB?;*ESR?;*OPC?\n"
                               "SENS:FREQ:STAR 1e9;STOP 3e9;STAR?;:SENS:SWE:POIN 21;POIN?\r\n"
                               ":sense2:frequency:start 2.5E9\nSENS:SWE:TYPE LOG;TYPE?\n"
                               "CALC:PAR:DEF 'Abs A';:CALC:PAR1:DEF?\nCALC:SEL:FORM SWR;FORM?\n"
                               "CALC1:PAR:COUN 2\nDISP:WIND1:TRAC2:Y:RLEV -3;*WAI\n"
                               "TRIG:SOUR BUS;:TRIG:SEQ:SING;*OPC?\nSYST:ERR?;:SYST:ERR:COUN?\n"
                               "FOO:BAR 1,\"a;b,\"\"c\"\"\",'d'\nSENS5:FREQ:STAR?\nSYST:ERR?\n" +
                               std::string(400, 'A') + "\n*OPC?\n";
    WriteFileAtomic((out / "session.txt").string(), script);
}

// State files the program writes: the plain setup with a memory trace in "RawData", and the autosave
// with the user calibration.
void WriteStates(const fs::path& out, const fs::path& scratch) {
    // The demo program keeps its files under scratch. memory.cfg is saved before any calibration,
    // so only Autosave.cfg carries the user calibration.
    zorvat::fuzz::DemoProgram demo((scratch / "program").string());
    TStateFile states(demo.Main());
    TMeasurement& trace = *demo.Main().GetView(0)->GetMeasureList().GetTrace(0);
    if (!trace.GetMemories()->StoreData()) {
        std::fprintf(stderr, "No memory trace stored\n");
        std::exit(1);
    }
    states.Save((out / "memory.cfg").string());
    int result = 0;
    // WaitFor runs only if the open-standard sweep started, and a result of 0 means it has not yet
    // reported. A refused start, a wait that gives up, or any result but kCalSweepCompleted ends
    // the run with status 1.
    if (!CalibratorModule->MeasureStandard(kCalOpen, -1, false, [&](int r) { result = r; }) ||
        !demo.WaitFor([&] { return result != 0; }) || result != kCalSweepCompleted) {
        std::fprintf(stderr, "The calibration sweep did not complete\n");
        std::exit(1);
    }
    CalibratorModule->UserCalibration().ComputeErrorTerms(0, 1, kMethodRO);
    CalibratorModule->UserCalibration().CalDate = 46000.5;
    demo.Main().SetSaveType(1);
    states.Save((out / "Autosave.cfg").string());
}

} // namespace

// The program needs exactly one argument, the corpus folder, or it exits with 2. Every subfolder
// is made before any writer runs, so each writer's paths already have their folder. Scratch files
// live in a temporary folder held for the whole of main.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_write_seeds <corpus folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const zorvat::test::TempDir temp;
    const fs::path scratch = temp.Path();
    for (const char* sub : {"ini", "registry", "segment", "limit", "cable", "kit", "touchstone", "synth",
                            "language", "emulation", "scpi", "state", "calibration", "eeprom", "hex"})
        fs::create_directories(out / sub);
    WriteStates(out / "state", scratch);
    WriteSegments(out / "segment");
    WriteLimits(out / "limit");
    WriteCables(out / "cable");
    WriteKits(out / "kit", scratch);
    WriteSynth(out / "synth");
    WriteRegistry(out / "registry", scratch);
    WriteIni(out / "ini");
    WriteCalibrations(out / "calibration");
    WriteEepromImage(out / "eeprom");
    WriteFirmwareTexts(out / "hex");
    WriteScpiLines(out / "scpi");
    CopyFixtures(out);
    return 0;
}
