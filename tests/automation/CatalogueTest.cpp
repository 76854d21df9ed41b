// Every node class of the instrument side is reachable from the root with the members clients were
// promised, and every member that can be read answers over the wire (never "Undefined header").
#include "InstrumentTestSupport.h"

#include <map>
#include <set>

namespace zorvat::test {
namespace {

using CatalogueTest = InstrumentAutomationFixture;

// The classes and their members, in the order clients were promised.
const std::map<std::string, std::vector<std::string>>& Catalogue() {
    // The map keys are class names, which join the path words with underscores from "SCPI" down;
    // each value lists the members in the exact order the class must declare them.
    static const std::map<std::string, std::vector<std::string>> catalogue = {
        {"SCPI",
         {"ABORt", "CALCulate", "IEEE4882", "INITiate", "MMEMory", "SENSe", "SOURce", "SYSTem", "TRIGger",
          "STATus", "OUTPut", "HCOPy", "SERVice", "DISPlay"}},
        {"SCPI_SOURce", {"POWer"}},
        {"SCPI_SOURce_POWer", {"CENTer", "LEVel", "SPAN", "STARt", "STOP", "PORT"}},
        {"SCPI_SOURce_POWer_LEVel", {"IMMediate", "SLOPe", "STATe"}},
        {"SCPI_SOURce_POWer_LEVel_IMMediate", {"AMPLitude"}},
        {"SCPI_SOURce_POWer_LEVel_SLOPe", {"DATA"}},
        {"SCPI_SOURce_POWer_PORT", {"CORRection"}},
        {"SCPI_SOURce_POWer_PORT_CORRection", {"STATe", "COLLect", "DATA"}},
        {"SCPI_SOURce_POWer_PORT_CORRection_COLLect", {"ACQuire"}},
        {"SCPI_SYSTem",
         {"PRESet", "LOCal", "REMote", "RWLock", "BEEPer", "CORRection", "DATE", "TIME", "CABLe", "DTFUnit",
          "HIDe", "SHOw", "READy"}},
        {"SCPI_SYSTem_BEEPer", {"COMPlete", "WARNing"}},
        {"SCPI_SYSTem_BEEPer_COMPlete", {"IMMediate", "STATe"}},
        {"SCPI_SYSTem_BEEPer_WARNing", {"IMMediate", "STATe"}},
        {"SCPI_SYSTem_CORRection", {"STATe"}},
        {"SCPI_SYSTem_CABLe", {"COUNt", "ACTive", "VELocity", "CLOSs", "CSTAte", "NAME", "SAVE", "LOAD"}},
        {"SCPI_SERVice", {"CHANnel", "PORT", "SWEep"}},
        {"SCPI_SERVice_CHANnel", {"TRACe", "ACTive", "COUNt"}},
        {"SCPI_SERVice_CHANnel_TRACe", {"ACTive", "COUNt"}},
        {"SCPI_SERVice_PORT", {"COUNt"}},
        {"SCPI_SERVice_SWEep", {"FREQuency", "POINts"}},
        {"SCPI_SERVice_SWEep_FREQuency", {"MAXimum", "MINimum"}},
        {"SCPI_SENSe_CORRection",
         {"STATe", "COLLect", "CLEar", "COEFficient", "EXTension", "IMPedance", "TYPE", "RECeiver"}},
        {"SCPI_SENSe_CORRection_COLLect", {"ACQuire", "CKIT", "METHod", "CLEar", "SAVE", "DATA"}},
        {"SCPI_SENSe_CORRection_COLLect_ACQuire", {"ISOLation", "LOAD", "OPEN", "SHORt", "THRU"}},
        {"SCPI_SENSe_CORRection_COLLect_METHod", {"RESPonse", "ERESponse", "SOLT1", "SOLT2", "TYPE"}},
        {"SCPI_SENSe_CORRection_COLLect_METHod_RESPonse", {"OPEN", "SHORt", "THRU"}},
        {"SCPI_SENSe_CORRection_COLLect_CKIT", {"ORDer", "LABel", "RESet", "SELect", "STAN"}},
        {"SCPI_SENSe_CORRection_COLLect_CKIT_STAN",
         {"ARBitrary", "C0", "C1", "C2", "C3", "DELay", "L0", "L1", "L2", "L3", "LABel", "LOSS", "TYPE",
          "Z0"}},
        {"SCPI_SENSe_CORRection_COLLect_CKIT_ORDer", {"LOAD", "OPEN", "SHORt", "THRU"}},
        {"SCPI_SENSe_CORRection_COEFficient", {"DATA", "METHod", "SAVE"}},
        {"SCPI_SENSe_CORRection_COEFficient_METHod", {"ERESponse", "RESPonse", "SOLT1", "SOLT2"}},
        {"SCPI_SENSe_CORRection_COEFficient_METHod_RESPonse", {"OPEN", "SHORt", "THRU"}},
        {"SCPI_SENSe_CORRection_COLLect_DATA", {"ISOLation", "LOAD", "OPEN", "SHORt", "THRU"}},
        {"SCPI_SENSe_CORRection_COLLect_DATA_THRU", {"MATCh", "TRANsmission"}},
        {"SCPI_SENSe_CORRection_IMPedance", {"INPut"}},
        {"SCPI_SENSe_CORRection_IMPedance_INPut", {"MAGNitude"}},
        {"SCPI_SENSe_CORRection_EXTension", {"PORT", "STATe"}},
        {"SCPI_SENSe_CORRection_EXTension_PORT", {"TIME", "INCLude", "LDC", "LOSS", "FREQuency"}},
        {"SCPI_SENSe_CORRection_EXTension_PORT_INCLude", {"STATe"}},
        {"SCPI_SENSe_CORRection_RECeiver", {"COLLect", "STATe"}},
        {"SCPI_SENSe_CORRection_RECeiver_COLLect", {"ACQuire"}},
        {"SCPI_CALCulate_FSIMulator", {"SENDed"}},
        {"SCPI_CALCulate_FSIMulator_SENDed", {"DEEMbed", "PMCircuit", "ZCONversion"}},
        {"SCPI_CALCulate_FSIMulator_SENDed_ZCONversion", {"STATe", "PORT"}},
        {"SCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT", {"Z0"}},
        {"SCPI_CALCulate_FSIMulator_SENDed_ZCONversion_PORT_Z0", {"R"}},
        {"SCPI_CALCulate_FSIMulator_SENDed_DEEMbed", {"PORT"}},
        {"SCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT", {"USER", "STATe"}},
        {"SCPI_CALCulate_FSIMulator_SENDed_DEEMbed_PORT_USER", {"FILename"}},
        {"SCPI_CALCulate_FSIMulator_SENDed_PMCircuit", {"PORT"}},
        {"SCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT", {"USER", "STATe"}},
        {"SCPI_CALCulate_FSIMulator_SENDed_PMCircuit_PORT_USER", {"FILename"}},
        {"SCPI_HCOPy", {"ABORt", "IMAGe", "IMMediate", "PAINt", "DATE"}},
        {"SCPI_HCOPy_DATE", {"STAMp"}},
        {"SCPI_MMEMory", {"LOAD", "STORe", "COPY", "DELete", "MDIRectory"}},
        {"SCPI_MMEMory_LOAD", {"STATe", "CHANnel", "LIMit", "PLOSs", "RLIMit", "SEGMent", "CKIT"}},
        {"SCPI_MMEMory_LOAD_CHANnel", {"STATe"}},
        {"SCPI_MMEMory_STORe",
         {"STATe", "STYPe", "IMAGe", "CHANnel", "LIMit", "RLIMit", "SEGMent", "FDATa", "SNP", "CKIT",
          "PLOSs"}},
        {"SCPI_MMEMory_STORe_CHANnel", {"STATe", "CLEar"}},
        {"SCPI_MMEMory_STORe_SNP", {"DATA", "FORMat", "TYPE"}},
        {"SCPI_MMEMory_STORe_SNP_TYPE", {"S1P", "S2P"}},
    };
    // The function-local static is built on the first call and the same map is returned
    // afterwards.
    return catalogue;
}

// Pairs a class met in the walk with the header that first led there, so its properties can be
// queried over the wire.
struct Reached {
    const TScpiNodeClass* Class;
    // It grows by ':' and a short form per step, so the class two steps down at SCPI_SOURce_POWer
    // gets ':' + short form of SOURce + ':' + short form of POWer.
    std::string Header; // the short forms from the root
};

TEST_F(CatalogueTest, EveryClassIsReachableWithItsMembersAndEveryReadableMemberAnswers) {
    // Every class reached from the root through its getters, with the header that leads there.
    std::map<std::string, Reached> reached;
    // Depth-first walk with the vector as a stack, starting at the root class with an empty
    // header.
    std::vector<Reached> queue{{&ScpiRootClass(), ""}};
    while (!queue.empty()) {
        const Reached at = queue.back();
        queue.pop_back();
        // emplace fails for a name already reached, so each class keeps the first header found,
        // its children are pushed once, and the walk ends even if classes lead back to each other.
        if (!reached.emplace(std::string(at.Class->Name), at).second)
            continue;
        for (const TScpiMember& m : at.Class->Members) {
            // Only Child members lead on to further classes; every other kind is a leaf of the
            // walk.
            if (m.Kind == TScpiMemberKind::Child)
                queue.push_back({&m.ChildClass(), at.Header + ":" + std::string(ScpiShortForm(m.Name))});
        }
    }

    // Classes reachable but not listed here go unchecked; each listed one must be reached and
    // match names and order exactly, so an added, dropped or moved member fails.
    for (const auto& [name, members] : Catalogue()) {
        SCOPED_TRACE(name);
        const auto it = reached.find(name);
        // ASSERT returns from the whole test, so an unreachable class stops the checks of every
        // class after it in map order.
        ASSERT_NE(it, reached.end()) << "not reachable";
        std::vector<std::string> names;
        for (const TScpiMember& m : it->second.Class->Members)
            names.emplace_back(m.Name);
        EXPECT_EQ(names, members);

        // Only readable properties are queried, and each is sent bare, without parameters or
        // suffix.
        for (const TScpiMember& m : it->second.Class->Members) {
            if (m.Kind != TScpiMemberKind::Property || !m.Readable())
                continue;
            // The query is the class's header plus ':' and the member's short form and '?', so it
            // travels the same path a client would type.
            const std::string query = it->second.Header + ":" + std::string(ScpiShortForm(m.Name)) + "?";
            SCOPED_TRACE(query);
            s.Run(query);
            // Only the two header codes fail the member; any other error a bare query may raise,
            // such as a missing parameter, is accepted.
            const std::string error = s.NextError();
            EXPECT_NE(error.substr(0, 5), "-113,") << error;
            EXPECT_NE(error.substr(0, 5), "-114,") << error;
            // The whole error queue is drained so the next member's first error is its own and not
            // a leftover from this one.
            while (s.session.GetErrorCount() > 0)
                s.NextError();
        }
    }
}

} // namespace
} // namespace zorvat::test
