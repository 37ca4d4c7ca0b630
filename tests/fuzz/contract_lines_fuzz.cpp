// Contract files of any bytes: the parser must end with a result or an error line.
#include "app/model/contract_parser.h"
#include "app/model/field_tokenizer.h"
#include "app/model/load_services.h"
#include "platform/core/numbers.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ContractContent content;   // no folder: no alarm log is created, no sound is looked up on disk
    content.ResetForLoad();
    CHeadlessMenuTree tree;
    CAlarmStateMap alarms;
    // Never load a library named by fuzz input: take the entry as written.
    ContractParseInputs in([](const std::string& line, CGraphicTable& table) {
        CGraphicDef def;
        def.m_caption = GetField(line, 1);
        def.m_definition = GetRemainingFields(line, 5);
        table.SetAt(kw::AtoI(GetField(line, 0)), def);
        return 0;
    });
    in.tree = &tree;
    in.releaseText = "1.0";
    in.alarmStates = &alarms;
    in.key = CipherKey{{0x01234567u, 0x89ABCDEFu, 0x0F1E2D3Cu, 0x4B5A6978u}};
    const ContractError error = ParseContract(text, content, in);
    if (error && (error.line < 0 || error.text <= 0)) __builtin_trap();
    return 0;
}
