// Any bytes as a definition string, read field by field as the kinds' parsers do,
// and parsed whole by the graph kinds (whose names and counts come from it).
#include "plugins/framework/definition.h"
#include "plugins/graphs/profileplot/profileplot.h"
#include "plugins/graphs/timetrace/timetrace.h"
#include "plugins/graphs/xyplot/xyplot.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string definition(reinterpret_cast<const char*>(data), size);
    int error = 0;
    for (int n = 0; n < 12; ++n) (void)kw::plugin::GetDefinitionField(definition, n, error);
    for (int start = 0; start < 8; ++start) {
        int index = start;
        while (index < 40) {
            const int before = index;
            (void)kw::plugin::ParseColourField(definition, index, error);
            if (error || index == before) break;
        }
        index = start;
        (void)kw::plugin::MakeFontDescription(definition, index, error);
    }
    const kw::plugin::DefinitionReader reader(definition);
    for (size_t n = 0; n < reader.FieldCount(); ++n) (void)kw::plugin::GetDefinitionField(reader, static_cast<int>(n), error);
    (void)CProfilePlot().ParseDefinition(definition);
    (void)CTimeTrace().ParseDefinition(definition);
    (void)CXYPlot().ParseDefinition(definition);
    return 0;
}
