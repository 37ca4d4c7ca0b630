// KWTEXT.TXT of any bytes: refused with a message, or read with every required text there.
#include "app/model/text_table.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/support/test_doubles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kwfuzz::InputFile file;
    kw::ScopedServices services;   // a refused file is told to a scripted message box
    CTextTable table;
    const bool loaded = table.LoadFrom(file.Write(data, size));
    if (loaded != services.messageBox.shown.empty()) __builtin_trap();
    if (loaded && table.Count() < CTextTable::kRequiredLines) __builtin_trap();
    if (!table.GetText(-1).empty() || !table.GetText(table.Count()).empty()) __builtin_trap();
    return 0;
}
