// The program's UI texts, one per line of KWTEXT.TXT, referred to by 0-based line number.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class CTextTable {
public:
    // Texts 0 to 448, every text the program shows, must exist; fewer lines end
    // start-up rather than show an empty message.
    static constexpr int kRequiredLines = 455;

    // Reads KWTEXT.TXT from the bin folder. On failure the operator has been told
    // (literal message, the table is not there to word it) and false is returned.
    bool Load();
    // The same from an explicit file.
    bool LoadFrom(const std::filesystem::path& file);

    // Text n; an empty text for a number the table does not hold.
    const std::string& GetText(int n) const;
    int Count() const;

private:
    std::vector<std::string> m_texts;
};

// The one table of the program.
CTextTable& TextTable();
