// Parameter-set files of any bytes against a three-parameter contract: a refused
// file leaves the records exactly as they were.
#include "app/model/contract_parser.h"
#include "app/model/load_services.h"
#include "app/model/parameter_set.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace {

// The three records 1.1 to 1.3 under one menu; every input is applied to the edit list parsed from
// this text.
const char kContract[] =
    "[SCOPE]\n1\n[EDIT]\n1,MENU,Engine\n"
    "1.1,NUMERIC|UNSIGN,Coolant,2,1,deg C,75.0,60.0,90.0\n"
    "1.2,NUMERIC|SIGN,Trim,13,0,rpm,-10,-50,50\n"
    "1.3,STATE,Mode,12,3,0,Off,1,Droop,2,Iso,1\n";

// Compares both raw value arrays and the access level record by record over a's count; both lists
// come from the same contract, so the counts match.
bool SameRaw(const CParameterList& a, const CParameterList& b) {
    for (int i = 0; i < a.GetSize(); ++i)
        if (std::memcmp(a[i].m_rawUnsigned, b[i].m_rawUnsigned, sizeof a[i].m_rawUnsigned) != 0 ||
            std::memcmp(a[i].m_rawSigned, b[i].m_rawSigned, sizeof a[i].m_rawSigned) != 0 ||
            a[i].m_accessLevel != b[i].m_accessLevel)
            return false;
    return true;
}

// Resets the content first, so parsing again replaces records an accepted input changed; true when
// ParseContract reports no error.
bool ParseInto(ContractContent& content) {
    CHeadlessMenuTree tree;
    CAlarmStateMap alarms;
    ContractParseInputs in([](const std::string& line, CGraphicTable& table) { return ParseGraphicEntry(line, table); });
    in.tree = &tree;
    in.releaseText = "1.0";
    in.alarmStates = &alarms;
    content.ResetForLoad();
    return !ParseContract(kContract, content, in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ContractContent reference;
    static ContractContent target;
    // Parsed once per process; the reference copy is never applied to, so it always holds the
    // contract's own values.
    static const bool ready = ParseInto(reference) && ParseInto(target);
    if (!ready) __builtin_trap();
    CParameterList& list = target.m_parameters[LIST_EDIT];
    const ParameterSetResult result = ApplyParameterSet(std::span<const uint8_t>(data, size), 0, 0, list);
    if (result.status != ParameterSetStatus::Ok) {
        // A refused file must leave every record as the reference holds it.
        if (!SameRaw(list, reference.m_parameters[LIST_EDIT])) __builtin_trap();
        return 0;
    }
    // Taken: every level in range; the contract's records come back for the next input.
    for (const CParameter& p : list)
        if (p.m_accessLevel < 0 || p.m_accessLevel > kMaxAccessLevel) __builtin_trap();
    // An accepted file changed the target, so it is parsed again and the next input starts from
    // the contract's values.
    if (!ParseInto(target)) __builtin_trap();
    return 0;
}
