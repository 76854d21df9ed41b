// HCOPy and MMEMory: printing the chart and setting how printouts look; saving and recalling states,
// calibration kits, limit, ripple and segment tables, screenshots, Touchstone and CSV data; copying,
// deleting and creating files and folders. The main window does the printing, pictures, state files and
// Touchstone export (its file rules apply); the trace and range files work on the active channel's active
// trace or range. File operations that fail are reported, never taken for success.
#include "automation/ScpiMembers.h"
#include "calibration/CalKitsDM.h"
#include "model/MainServices.h"
#include "model/MeasureList.h"
#include "model/Measurement.h"
#include "model/Range.h"
#include "model/RangeViewFrame.h"
#include "platform/DataFolder.h"
#include "platform/TextUtil.h"

#include <filesystem>
#include <system_error>

namespace zorvat {

using namespace scpimembers;

namespace {

// Every failing copy, delete or folder creation ends here with the execution error code, so no
// failure is ever returned as success.
[[noreturn]] void ExecutionError() {
    ThrowCoded("Execution error", scpierr::kExecution);
}

TRangeView& ActiveView() {
    // A missing active view gives the channel index error before any file is touched.
    TRangeView* view = MainWindow().GetActiveView();
    if (view == nullptr)
        ThrowCoded("Channel index out of range", scpierr::kChannelIndex);
    return *view;
}

TMeasurement& ActiveTrace() {
    // A missing active trace gives the trace index error, so the limit, ripple and CSV members
    // open no file without a trace.
    TMeasurement* trace = ActiveView().GetMeasureList().GetActiveMeasurement();
    if (trace == nullptr)
        ThrowCoded("Trace index out of range", scpierr::kTraceIndex);
    return *trace;
}

TCalKit& Kit(std::int32_t number) {
    // The number was checked against the kits by the member's rule.
    return *CalKitsModule->GetKits()->GetKit(number - 1);
}

std::filesystem::path Resolve(const std::string& name) {
    // COPY, DELete and MDIRectory all resolve their names through the same data-name rule with
    // kAnyFiles, so all three see the same paths.
    return ResolveDataName(name, kAnyFiles);
}

// ---- HCOPy ----

const TScpiNodeClass& HcopyDateClass() {
    // The print time stamp switch is passed straight to the main window.
    static const TScpiNodeClass cls{
        "SCPI_HCOPy_DATE",
        {
            Property(
                "STAMp", TScpiType::Bool,
                [](const TScpiNode&) -> TScpiValue { return MainWindow().GetPrintTime(); },
                [](const TScpiNode&, const TScpiValue& v) { MainWindow().SetPrintTime(AsBool(v)); }),
        }};
    return cls;
}

// ---- MMEMory ----

const TScpiNodeClass& LoadChannelClass() {
    static const TScpiNodeClass cls{
        "SCPI_MMEMory_LOAD_CHANnel",
        {Property("STATe", TScpiType::Text, nullptr, [](const TScpiNode&, const TScpiValue&) {})}};
    return cls;
}

const TScpiNodeClass& StoreChannelClass() {
    // Both the STATe put and CLEar are accepted without doing anything.
    static const TScpiNodeClass cls{
        "SCPI_MMEMory_STORe_CHANnel",
        {
            Property("STATe", TScpiType::Text, nullptr, [](const TScpiNode&, const TScpiValue&) {}),
            Command("CLEar", [](const TScpiNode&) {}),
        }};
    return cls;
}

TScpiMember PortLoss(std::string_view name) {
    // Write-only, with an Unchecked index rule. Any index and value are accepted, and nothing
    // changes.
    return PropertyWith(name, TScpiType::Text, TScpiIndexRule::Unchecked, {}, nullptr,
                        [](const TScpiNode&, const TScpiArgs&, const TScpiValue&) {});
}

const TScpiNodeClass& LoadClass() {
    // Every member here is write-only. LIMit and RLIMit load into the active trace, SEGMent into
    // the active view's channel range and CKIT into the numbered kit. STATe recalls a whole state
    // through the main window.
    static const TScpiNodeClass cls{
        "SCPI_MMEMory_LOAD",
        {
            Property("STATe", TScpiType::Text, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { MainWindow().RecallState(AsWord(v)); }),
            Child("CHANnel", LoadChannelClass),
            Property(
                "LIMit", TScpiType::Text, nullptr,
                [](const TScpiNode&, const TScpiValue& v) { ActiveTrace().LoadLimitLineFile(AsWord(v)); }),
            PortLoss("PLOSs"),
            Property(
                "RLIMit", TScpiType::Text, nullptr,
                [](const TScpiNode&, const TScpiValue& v) { ActiveTrace().LoadRippleLineFile(AsWord(v)); }),
            Property("SEGMent", TScpiType::Text, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) {
                         ActiveView().GetChannelRange().LoadSegmentFile(AsWord(v));
                     }),
            PropertyWith("CKIT", TScpiType::Text, TScpiIndexRule::Kit, {}, nullptr,
                         [](const TScpiNode&, const TScpiArgs& args, const TScpiValue& v) {
                             // args[0] carries the kit index that was already checked under the
                             // Kit rule.
                             Kit(AsLong(args[0])).LoadFromFile(AsWord(v));
                         }),
        }};
    return cls;
}

std::string TouchFormatWord(std::int32_t format) {
    // One table serves both reporting and matching. A stored format outside 0..2 therefore reads
    // as an empty word.
    switch (format) {
    case 0:
        return "RI";
    case 1:
        return "MA";
    case 2:
        return "DB";
    default:
        return "";
    }
}

const TScpiNodeClass& SnpTypeClass() {
    static const TScpiNodeClass cls{
        "SCPI_MMEMory_STORe_SNP_TYPE",
        {
            Property(
                "S1P", TScpiType::Long,
                [](const TScpiNode&) -> TScpiValue { return MainWindow().GetS1PPort() + 1; },
                [](const TScpiNode&, const TScpiValue& v) {
                    if (AsLong(v) != 1)
                        ThrowCoded("Data out of range", scpierr::kDataRange);
                    MainWindow().SetTouchType(0);
                }),
            // The port pair of a two-port file; the value put is not looked at.
            Property(
                "S2P", TScpiType::Array,
                [](const TScpiNode&) -> TScpiValue {
                    // The pair reads as 1 and 2 whatever was put, and a put only selects touch
                    // type 1.
                    return TScpiArray{1.0, 2.0};
                },
                [](const TScpiNode&, const TScpiValue&) { MainWindow().SetTouchType(1); }),
        }};
    return cls;
}

const TScpiNodeClass& SnpClass() {
    static const TScpiNodeClass cls{
        "SCPI_MMEMory_STORe_SNP",
        {
            Optional(Property(
                "DATA", TScpiType::Text, nullptr,
                [](const TScpiNode&, const TScpiValue& v) { MainWindow().ExportTouchstoneFile(AsWord(v)); })),
            // Whole words only: a longer text is ignored.
            Property(
                "FORMat", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return TouchFormatWord(MainWindow().GetTouchFormat()); },
                [](const TScpiNode&, const TScpiValue& v) {
                    // The put is compared with each of the three words in turn, and the first
                    // match stores its index, so MA stores 1. When nothing matches, the format is
                    // left unchanged and no error is raised.
                    for (std::int32_t f = 0; f < 3; ++f) {
                        if (SameText(AsWord(v), TouchFormatWord(f)))
                            return MainWindow().SetTouchFormat(f);
                    }
                }),
            Child("TYPE", SnpTypeClass),
        }};
    return cls;
}

const TScpiNodeClass& StoreClass() {
    // All the file members here are write-only. FDATa saves the active trace as CSV, IMAGe saves a
    // chart picture and STATe saves the state.
    static const TScpiNodeClass cls{
        "SCPI_MMEMory_STORe",
        {
            Property("STATe", TScpiType::Text, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { MainWindow().SaveState(AsWord(v)); }),
            Property(
                "STYPe", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return MainWindow().GetSaveTypeText(); },
                [](const TScpiNode&, const TScpiValue& v) { MainWindow().SetSaveTypeText(AsWord(v)); }),
            Property("IMAGe", TScpiType::Text, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { MainWindow().SaveChartImage(AsWord(v)); }),
            Child("CHANnel", StoreChannelClass),
            Property(
                "LIMit", TScpiType::Text, nullptr,
                [](const TScpiNode&, const TScpiValue& v) { ActiveTrace().SaveLimitLineFile(AsWord(v)); }),
            Property(
                "RLIMit", TScpiType::Text, nullptr,
                [](const TScpiNode&, const TScpiValue& v) { ActiveTrace().SaveRippleLineFile(AsWord(v)); }),
            Property("SEGMent", TScpiType::Text, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) {
                         ActiveView().GetChannelRange().SaveSegmentFile(AsWord(v));
                     }),
            Property("FDATa", TScpiType::Text, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { ActiveTrace().SaveCsvFile(AsWord(v)); }),
            Child("SNP", SnpClass),
            PropertyWith("CKIT", TScpiType::Text, TScpiIndexRule::Kit, {}, nullptr,
                         [](const TScpiNode&, const TScpiArgs& args, const TScpiValue& v) {
                             Kit(AsLong(args[0])).SaveToFile(AsWord(v));
                         }),
            PortLoss("PLOSs"),
        }};
    return cls;
}

void CopyFile(const std::string& source, const std::string& destination) {
    std::error_code ec;
    // An existing destination is overwritten. A false return and a set error code are both turned
    // into the execution error.
    if (!std::filesystem::copy_file(Resolve(source), Resolve(destination),
                                    std::filesystem::copy_options::overwrite_existing, ec) ||
        ec)
        ExecutionError();
}

void DeleteFile(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path path = Resolve(name);
    // Files only: a folder is not what DELete names.
    if (std::filesystem::is_directory(path, ec) || !std::filesystem::remove(path, ec) || ec)
        ExecutionError();
}

// One folder; its parent must exist.
void MakeFolder(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path path = Resolve(name);
    // A folder that already exists counts as success, so repeating MDIRectory does no harm.
    if (std::filesystem::is_directory(path, ec))
        return;
    // create_directory makes only the last level, so a missing parent ends in the execution error.
    if (!std::filesystem::create_directory(path, ec) || ec)
        ExecutionError();
}

} // namespace

const TScpiNodeClass& HcopyClass() {
    // ABORt does nothing. IMMediate is optional in the path and prints the chart. IMAGe and PAINt
    // pass their words to the main window and read them back as text.
    static const TScpiNodeClass cls{
        "SCPI_HCOPy",
        {
            Command("ABORt", [](const TScpiNode&) {}),
            Property(
                "IMAGe", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return MainWindow().GetImageModeText(); },
                [](const TScpiNode&, const TScpiValue& v) { MainWindow().SetImageModeText(AsWord(v)); }),
            Optional(Command("IMMediate", [](const TScpiNode&) { MainWindow().PrintChart(); })),
            Property(
                "PAINt", TScpiType::Word,
                [](const TScpiNode&) -> TScpiValue { return MainWindow().GetPaintModeText(); },
                [](const TScpiNode&, const TScpiValue& v) { MainWindow().SetPaintModeText(AsWord(v)); }),
            Child("DATE", HcopyDateClass),
        }};
    return cls;
}

const TScpiNodeClass& MmemoryClass() {
    // COPY takes two text arguments, source then destination. DELete takes one. MDIRectory is
    // write-only and creates a single folder.
    static const TScpiNodeClass cls{
        "SCPI_MMEMory",
        {
            Child("LOAD", LoadClass),
            Child("STORe", StoreClass),
            CommandWith(
                "COPY", TScpiIndexRule::None, {TScpiType::Text, TScpiType::Text},
                [](const TScpiNode&, const TScpiArgs& args) { CopyFile(AsWord(args[0]), AsWord(args[1])); }),
            CommandWith("DELete", TScpiIndexRule::None, {TScpiType::Text},
                        [](const TScpiNode&, const TScpiArgs& args) { DeleteFile(AsWord(args[0])); }),
            Property("MDIRectory", TScpiType::Text, nullptr,
                     [](const TScpiNode&, const TScpiValue& v) { MakeFolder(AsWord(v)); }),
        }};
    return cls;
}

} // namespace zorvat
