// Calibration kits: the system reference impedance, the fourteen kits of four standards (short, open,
// load, thru) with their built-in and edited values, the kit files that keep edits across runs, and the
// models that turn a standard's coefficients (or its Touchstone data) into its response at a frequency.
#pragma once

#include "calibration/FixtParam.h"
#include "model/Complex.h"
#include "model/FStorage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorvat {

class IniFile;
class TCalKitsModule;

// Standard type index of a kit: also the order of a kit's standards.
inline constexpr int kStdShort = 0;
inline constexpr int kStdOpen = 1;
inline constexpr int kStdLoad = 2;
inline constexpr int kStdThru = 3;
inline constexpr int kStdCount = 4;

// The model coefficients of a standard, in SI units with the frequency in hertz.
struct TCalStdCoefficients {
    double C[4] = {};       // F, F/Hz, F/Hz^2, F/Hz^3: open fringing capacitance polynomial
    double L[4] = {};       // H, H/Hz, H/Hz^2, H/Hz^3: short inductance polynomial
    double OffsetDelay = 0; // s, one way; may be negative
    double OffsetZ0 = 0;    // ohm
    double OffsetLoss = 0;  // ohm/s at 1 GHz
};

class TCalStd : public TFObject {
public:
    TCalStd(TObject* owner, std::string name, const TCalStdCoefficients& values);

    const std::string& GetName() const { return Name; }
    // Replaces the label without a change notice (the automation server's label write).
    void SetName(std::string name) { Name = std::move(name); }
    const std::string& GetDefaultName() const { return DefaultName; }

    const TCalStdCoefficients& GetCoefficients() const { return Values; }
    double GetC(int i) const; // 0 for an index outside 0..3
    double GetL(int i) const;
    double GetOffsetDelay() const { return Values.OffsetDelay; }
    double GetOffsetZ0() const { return Values.OffsetZ0; }
    double GetOffsetLoss() const { return Values.OffsetLoss; }
    // 0 OffsetDelay, 1 OffsetZ0, 2 OffsetLoss; 0 for other indices.
    double GetOffsetParam(int i) const;
    bool GetUseDatabaseStd() const { return UseDatabaseStd; }
    const std::string& GetTouchstoneFile() const { return TouchstoneFile; }
    const TFixtParam& GetTouchstoneData() const { return TouchstoneData; }

    // The setters store without limits and always notify (an index outside the range changes nothing).
    void SetC(int i, double v);
    void SetL(int i, double v);
    void SetOffsetParam(int i, double v);
    // The flag only holds while Touchstone data and a file name are present.
    void SetUseDatabaseStd(bool v);
    // Reads the named file into the standard's data: a ".s1p" as one-port data (into S21 for a
    // standard named "Thru", else S11), anything else as two-port data.
    void SetTouchstoneFile(const std::string& name);

    bool IsDefault() const;
    // Built-in label and coefficients, no database use, no file name; the data stay. No notice.
    void RestoreDefaults();

    void SaveStdToIni(IniFile& ini, std::string_view section) const;
    // Missing or unreadable keys keep the current values; UseDatabaseStd and TouchstoneFile default to
    // off and empty. A named file is read, and the flag survives only when that gave data.
    void LoadStdFromIni(const IniFile& ini, std::string_view section);

private:
    void ReadTouchstoneData();
    bool EffectiveUseDatabase(bool wanted) const;
    void Changed();

    std::string Name;
    std::string DefaultName;
    TCalStdCoefficients Values;
    TCalStdCoefficients Defaults;
    bool UseDatabaseStd = false;
    std::string TouchstoneFile;
    TFixtParam TouchstoneData;
};

class TCalKit : public TFContainer {
public:
    TCalKit(TObject* owner, std::string name);

    // No range check: 0 <= i < kStdCount.
    TCalStd* GetStandard(int i) const { return GetItemAs<TCalStd>(i); }
    const std::string& GetName() const { return Name; }
    const std::string& GetDefaultName() const { return DefaultName; }
    // Always notifies, also when the label is unchanged.
    void SetName(std::string name);

    bool IsDefault() const;
    void RestoreDefaults();

    void SaveKitToIni(IniFile& ini) const;
    void LoadKitFromIni(const IniFile& ini);
    // A kit file at a name chosen by the user: a bare name goes into the CalKit folder, a name
    // without extension gets ".dat". Written through a temporary file; EFileError on failure.
    void SaveToFile(const std::string& name) const;
    // Reads a kit file named as for SaveToFile and notifies. A missing or unreadable file throws
    // EFileError and leaves the kit as it was.
    void LoadFromFile(const std::string& name);

    // The name SaveToFile and LoadFromFile use (creates the CalKit folder for a bare name).
    static std::string ResolveFileName(const std::string& name);

private:
    friend class TCalKitsModule;
    void FireChange(TObject* sender) const;

    std::string Name;
    std::string DefaultName;
};

class TCalKits : public TFContainer {
public:
    explicit TCalKits(TObject* owner) : TFContainer(owner) {}

    // No range check: 0 <= i < GetCount().
    TCalKit* GetKit(std::int32_t i) const { return GetItemAs<TCalKit>(i); }
    TCalKit* GetSelectedKit() const { return GetKit(SelectedIndex); }
    std::int32_t GetSelectedIndex() const { return SelectedIndex; }
    // Ignores an index outside the list. Sets the system impedance from the kit's load, then notifies
    // with the list as sender.
    void SelectKit(std::int32_t i);
    // The kit number stored between runs (nothing stored: no change; any value outside the list is
    // ignored, also one beyond 32 bits).
    void SelectStoredKit(std::optional<std::int64_t> storedIndex);

    TCalKitsModule* GetModule() const;

private:
    std::int32_t SelectedIndex = 0;
};

// The single kit module. The kit list lives as long as the module.
class TCalKitsModule : public TObject {
public:
    explicit TCalKitsModule(TObject* owner = nullptr);
    ~TCalKitsModule() override;
    TCalKitsModule(const TCalKitsModule&) = delete;
    TCalKitsModule& operator=(const TCalKitsModule&) = delete;

    // Creation: built-in kits (kit 12 depends on the service switch, some labels are translated), kit 0
    // selected, then the kit files read.
    void DataModuleCreate();
    // Shutdown: writes the kit files (EFileError when one could not be written). Not run by the
    // destructor, so that a failed write can be reported.
    void DataModuleDestroy() const;

    double GetSystemZ0() const { return SystemZ0; }
    // Nothing when z equals the current value; else stored within 5..250 ohm and notified.
    void SetSystemZ0(double z);
    TCalKits* GetKits() const { return Kits; }
    void ResetSelectedKit();
    void CreateDefaultKits();

    // One file per kit that differs from its built-in state; the files of default kits are deleted.
    // Every kit is attempted; the first failure is thrown afterwards.
    void SaveKits() const;
    // Reads the kit files that exist; no notice. An unreadable file leaves its kit as it is.
    void LoadKits();
    // CalKit folder / "CalKit" + two-digit kit number from 01 + ".dat".
    static std::string KitFileName(std::int32_t index);
    static std::string KitFolder();

    void FireChange(TObject* sender) const;

    // Change notice; the sender is the module, the kit list, a kit or a standard.
    std::function<void(TObject* sender)> OnChange;

private:
    double SystemZ0 = 50.0;
    TCalKits* Kits = nullptr;
};

// The global kit module; set by the module's constructor while none is set, cleared by its destructor.
extern TCalKitsModule* CalKitsModule;

// Automation word of a standard type: "SHORt", "OPEN", "LOAD", "THRU", else "NONE".
std::string StdTypeName(int type);

// ---- Standard models: responses at f in hertz, referred to the kit module's SystemZ0 ----

TComplex ShortReflection(const TCalKit& kit, double f);
TComplex OpenReflection(const TCalKit& kit, double f);
TComplex LoadReflection(const TCalKit& kit, double f);
TComplex ThruTransmission(const TCalKit& kit, double f);

// Input reflection of a lossy offset line (delay s, impedance ohm, loss ohm/s) ended in gammaL, at
// reference impedance zr. A zero delay is no line at all: gammaL exactly.
TComplex OffsetLineReflection(double f, const TComplex& gammaL, double delay, double z0, double loss,
                              double zr);
// S21 of the same line between two ports of impedance zr; exactly 1 for a zero delay.
TComplex OffsetLineTransmission(double f, double delay, double z0, double loss, double zr);
inline TComplex ComplexSubReal(const TComplex& z, double r) {
    return {z.real() - r, z.imag()};
}

} // namespace zorvat
