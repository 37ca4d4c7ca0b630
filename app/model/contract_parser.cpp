/*
 * Turns the contract text into ContractContent. ParseContract builds a fresh Parser, which first
 * counts the [EDIT], [DISPLAY] and [ALARM] lines to reserve room. It then reads logical lines
 * through ContractLineReader, joining lines that end in "\C", and sends each one to the handler of
 * the current section. The first failing line stops the parse with its line number, a text number
 * and an optional cause. [SCOPE] must match the release before [CONTRACT] lines are accepted. Menu
 * paths must be declared before the parameters and submenus under them, and [GRAPHIC] must precede
 * the Graphic id lines that refer to it. ResetForLoad restores the defaults a load starts from,
 * RegisterSound resolves sound files, and ParseColour and SectionNumber serve the handlers.
 */
#include "app/model/contract_parser.h"

#include "app/model/debug_log.h"
#include "app/model/field_tokenizer.h"
#include "app/model/text_ids.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace {

// The order must match the Section enum, because SectionNumber returns the index in this array as
// the section number.
constexpr const char* kSections[] = {
    "[SCOPE]", "[CONTRACT]", "[GRAPHIC]", "[EDIT]", "[DISPLAY]", "[ALARM]", "[FONTS]",
    "[COLOURS]", "[DEBUG]", "[ALARMSTATUS]", "[SETTINGS]", "[SOUND]", "[PASSWORD]",
};
enum Section : int {
    SEC_NONE = -1, SEC_SCOPE = 0, SEC_CONTRACT, SEC_GRAPHIC, SEC_EDIT, SEC_DISPLAY, SEC_ALARM,
    SEC_FONTS, SEC_COLOURS, SEC_DEBUG, SEC_ALARMSTATUS, SEC_SETTINGS, SEC_SOUND, SEC_PASSWORD,
};

const char* const kDefaultSounds[] = {
    "commfail.wav", "commok.wav", "warning.wav", "critical.wav",
    "alarm1.wav", "alarm2.wav", "alarm3.wav", "alarm4.wav",
};
// Loop flags for the eight default sounds, one per entry of kDefaultSounds and in the same order.
constexpr int kDefaultSoundLoop[] = {1, 0, 0, 1, 1, 1, 1, 1};

// True when the line ends in the two characters "\C". The reader has already trimmed trailing
// blanks, so blanks after the marker do not hide it.
bool EndsWithContinuation(std::string_view s) {
    return s.size() >= 2 && s[s.size() - 2] == '\\' && s.back() == 'C';
}

// Keeps the first path -> item, as the named table's lookup does, without its linear search.
class PathIndex {
public:
    // emplace never replaces an existing key, so a duplicated path keeps resolving to its first
    // item.
    void Add(const std::string& path, HTREEITEM item) { m_items.emplace(path, item); }
    HTREEITEM Lookup(std::string_view path) const {
        auto it = m_items.find(path);
        return it == m_items.end() ? nullptr : it->second;
    }

private:
    // Looked up by views of the line, without a string per lookup.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, HTREEITEM, Hash, std::equal_to<>> m_items;
};

class Parser {
public:
    Parser(ContractContent& out, const ContractParseInputs& in) : m_out(out), m_in(in) {}

    ContractError Run(std::string_view text);

private:
    int HandleLine(std::string& line, int lineInSection);
    int ScopeLine(const std::string& line);
    int ContractLine(const std::string& line, int index);
    int ModeLine(int mode, const std::string& line);
    bool MenuEntry(int mode, const std::string& line);
    bool ParameterEntry(int mode, const LeadingFields& fields, const std::string& line);
    int StyleLine(bool fonts, std::string line);
    int AlarmStatusLine(const std::string& line);
    int SettingsLine(std::string line);
    int SoundLine(const std::string& line);
    void PasswordLine(const std::string& line);
    void DebugLine(std::string line);

    ContractContent& m_out;
    const ContractParseInputs& m_in;
    int m_section = SEC_NONE;
    // Why the line failed, when its text number alone does not say it.
    int m_causeText = 0;
    std::string m_cause;
    PathIndex m_paths[kParameterModes];
};

// Lines in the [EDIT], [DISPLAY] and [ALARM] sections: at least the records each
// will hold, so each list takes its room in one block before the parse.
std::array<size_t, kParameterModes> ModeLineCounts(std::string_view text) {
    std::array<size_t, kParameterModes> counts{};
    int mode = -1;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        if (text[pos] == '[') {
            std::string_view header = text.substr(pos, end - pos);
            while (!header.empty() && IsFieldSpace(header.back())) header.remove_suffix(1);
            const int section = SectionNumber(header);
            mode = section == SEC_EDIT ? LIST_EDIT : section == SEC_DISPLAY ? LIST_DISPLAY
                 : section == SEC_ALARM ? LIST_ALARM : -1;
        } else if (mode >= 0 && end > pos) {
            ++counts[static_cast<size_t>(mode)];
        }
        pos = end + 1;
    }
    return counts;
}

// The same cap a record list puts on what it reserves.
constexpr size_t kMaxReservedAlarms = size_t{1} << 20;

// Reserving from the counts lets each parameter list grow in a single allocation.
ContractError Parser::Run(std::string_view text) {
    const std::array<size_t, kParameterModes> counts = ModeLineCounts(text);
    for (int m = 0; m < kParameterModes; ++m) m_out.m_parameters[m].Reserve(counts[static_cast<size_t>(m)]);
    // Each [ALARM] line may add one state: one block for them all.
    if (m_in.alarmStates != nullptr)
        m_in.alarmStates->Reserve(std::min(counts[LIST_ALARM], kMaxReservedAlarms));
    ContractLineReader reader(text);
    std::string line;
    int lineNumber = 0;
    bool continuation = false;
    int lineInSection = 0;
    while (reader.Read(line, lineNumber, continuation)) {
        // Comma separators are marked before any handler sees the line. StyleLine restores them
        // for its own keys.
        MarkSeparators(line, ',');
        // Lines starting with '/' are comments. Lines before the first header are skipped as well.
        if (line.empty() || line[0] == '/') continue;
        if (line[0] == '[') {
            m_section = SectionNumber(line);
            if (m_section == SEC_NONE) return {lineNumber, kTextBadHeader};
            lineInSection = 0;
            continue;
        }
        if (m_section == SEC_NONE) continue;
        // lineInSection counts only the accepted data lines of a section. ContractLine relies on
        // it to tell its name line from its numbers line.
        if (const int text = HandleLine(line, lineInSection)) return {lineNumber, text, m_causeText, m_cause};
        ++lineInSection;
    }
    // A file ending inside a "\C" join would otherwise lose its last line unseen.
    if (continuation) return {reader.PhysicalLines(), kTextContinuationAtEnd};
    // Without a matching [SCOPE] line the contract is refused, and the error points at the file's
    // last line.
    if (!m_out.m_versionOk) return {reader.PhysicalLines(), kTextWrongRelease};
    return {};
}

int Parser::HandleLine(std::string& line, int index) {
    switch (m_section) {
    case SEC_SCOPE: return ScopeLine(line);
    case SEC_CONTRACT: return ContractLine(line, index);
    // The handler is never empty here, because the ContractParseInputs constructor throws without
    // one.
    case SEC_GRAPHIC: return m_in.graphicLine(line, m_out.m_graphicTable);
    case SEC_EDIT: return ModeLine(LIST_EDIT, line);
    case SEC_DISPLAY: return ModeLine(LIST_DISPLAY, line);
    case SEC_ALARM: return ModeLine(LIST_ALARM, line);
    case SEC_FONTS: return StyleLine(true, line);
    case SEC_COLOURS: return StyleLine(false, line);
    case SEC_DEBUG: DebugLine(line); return 0;
    case SEC_ALARMSTATUS: return AlarmStatusLine(line);
    case SEC_SETTINGS: return SettingsLine(line);
    case SEC_SOUND: return SoundLine(line);
    case SEC_PASSWORD: PasswordLine(line); return 0;
    default: return 0;
    }
}

// Compares the scope number with the digit just before the first dot of the release text, or with
// its first character when there is no dot. Release "4.2" gives 4, but "10.3" gives 0.
int Parser::ScopeLine(const std::string& line) {
    const std::string& release = m_in.releaseText;
    const size_t dot = release.find('.');
    int digit = -1;
    if (dot != std::string::npos && dot > 0) digit = release[dot - 1] - '0';
    else if (!release.empty()) digit = release[0] - '0';
    if (kw::AtoI(line) != digit) return kTextWrongRelease;
    m_out.m_versionOk = 1;
    return 0;
}

// The first data line is the contract name and the second holds version, issue and checksum. Any
// later lines are ignored.
int Parser::ContractLine(const std::string& line, int index) {
    if (!m_out.m_versionOk) return kTextWrongRelease;
    if (index == 0) {
        m_out.m_contractName = line;
    } else if (index == 1) {
        m_out.m_contractLine = line;
        const std::string version = GetField(line, 0);
        const std::string issue = GetField(line, 1);
        const std::string checksum = GetField(line, 2);
        if (version.empty() || issue.empty() || checksum.empty()) return kTextContractFieldMissing;
        m_out.m_contractVersion = kw::AtoI(version);
        m_out.m_contractIssue = kw::AtoI(issue);
        m_out.m_contractChecksum = kw::AtoI(checksum);
        // The name comes from the numbers, never from the field text, so nothing of
        // the line can reach the path.
        if (m_out.m_contractFolder.empty() || m_out.m_contractVersion < 0 || m_out.m_contractIssue < 0)
            return kTextNoAlarmLogPath;
        // Version 12 and issue 3 give "A0012003.log" in the contract folder. Negative numbers are
        // refused above, so the name always has this fixed shape.
        m_out.m_alarmLogPath = m_out.m_contractFolder +
            kw::FormatC("A%04d%03d.log", m_out.m_contractVersion, m_out.m_contractIssue);
        std::string error;
        kw::OpenRefusal refusal = kw::OpenRefusal::None;
        // The log is opened for append only to prove it can be written, then closed again at once.
        const int fd = kw::OpenRegularFileForAppend(m_out.m_alarmLogPath, &error, &refusal);
        if (fd < 0) {
            kw::Log(DBG_START_STOP, "Alarm log cannot be opened - " + error);
            // The operator can mend only what he is told: what stands at the name, or the system's reason.
            if (refusal == kw::OpenRefusal::NotRegular) {
                m_causeText = kTextAlarmLogNotRegular;
                m_cause = m_out.m_alarmLogPath;
            } else {
                m_cause = error;
            }
            return kTextAlarmLogNotOpened;
        }
        ::close(fd);
    }
    return 0;
}

int Parser::ModeLine(int mode, const std::string& line) {
    const LeadingFields fields(line);
    // Graphic ids attach to the last parameter record of this mode. Menu lines add no record, so
    // ids after a menu line still go to the parameter before it. Each id must already be in the
    // graphic table.
    if (fields[0] == "Graphic") {
        CParameterList& list = m_out.m_parameters[mode];
        // No parameter of this section yet: there is nothing to attach the ids to.
        if (list.IsEmpty()) return kTextBadGraphicId;
        CParameter& last = list.GetAt(list.GetSize() - 1);
        FieldReader ids(line, 1);
        for (;;) {
            const std::string_view idText = ids.NextView();
            if (idText.empty()) break;
            const int id = kw::AtoI(idText);
            if (!m_out.m_graphicTable.Find(id)) return kTextBadGraphicId;
            last.AddGraphicType(id);
        }
        return 0;
    }
    const std::string_view kind = fields[1];
    if (kind == "MENU" || kind == "ARRAY") return MenuEntry(mode, line) ? 0 : kTextBadMenu;
    if (kind == "MATRIX") return MenuEntry(mode, line) ? 0 : kTextBadMatrix;
    return ParameterEntry(mode, fields, line) ? 0 : kTextBadParameter;
}

// The label comes from field 2. A dotted path needs its parent declared earlier in the same mode,
// so "3.1.2" requires "3.1"; a path without a dot goes under the root.
bool Parser::MenuEntry(int mode, const std::string& line) {
    const std::string path = GetField(line, 0);
    if (path.empty() || m_in.tree == nullptr) return false;
    HTREEITEM parent = TVI_ROOT;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) {
        parent = m_paths[mode].Lookup(std::string_view(path).substr(0, dot));
        if (parent == nullptr) return false;
    }
    HTREEITEM item = m_in.tree->InsertItem(mode, GetField(line, 2), parent);
    if (item == nullptr) return false;
    // The item is recorded both in the content's named table and in the parser's own index, which
    // serves the lookups during the parse.
    m_out.m_treePaths[mode].Add(path, item);
    m_paths[mode].Add(path, item);
    return true;
}

// The number after the last dot is the position and the part before it is the branch. "3.1.7"
// gives position 7 under "3.1", and "5" gives position 5 at the root.
bool Parser::ParameterEntry(int mode, const LeadingFields& fields, const std::string& line) {
    const std::string_view path = fields[0];
    if (path.empty()) return false;
    HTREEITEM branch = TVI_ROOT;
    int position = 0;
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        position = kw::AtoI(path);
    } else {
        position = kw::AtoI(path.substr(dot + 1));
        branch = m_paths[mode].Lookup(path.substr(0, dot));
        if (branch == nullptr) return false;
    }
    CParameter record;
    if (!record.Parse(fields, line, branch, position, mode)) return false;
    // An edit record is marked as holding a current value and its real value is computed at once.
    if (mode == LIST_EDIT) {
        record.m_noValue[VE_CURRENT] = 0;
        record.UpdateRealValue(VE_CURRENT);
    }
    // Each alarm record resets the alarm state stored under its number.
    if (mode == LIST_ALARM && m_in.alarmStates != nullptr)
        m_in.alarmStates->SetAt(record.m_number, CAlarmState{});
    m_out.m_parameters[mode].Add(std::move(record));
    return true;
}

// Keys take the form MODE.PART.STYLE=VALUE. The style's first letter adds 0, 1 or 2 to the mode's
// slot base, and ALARM accepts only N. BACK is allowed only for colours. For example,
// "DISPLAY.BACK.S" sets the background colour at kSlotBaseDisplay + 1.
int Parser::StyleLine(bool fonts, std::string line) {
    const int modeError = fonts ? kTextFontMode : kTextColourMode;
    const int partError = fonts ? kTextFontPart : kTextColourPart;
    const int valueError = fonts ? kTextFontValue : kTextColourValue;

    RestoreSeparators(line, ',');
    MarkSeparators(line, '=');
    std::string key = GetField(line, 0);
    const std::string value = GetField(line, 1);
    MarkSeparators(key, '.');
    const std::string mode = GetField(key, 0);
    const std::string part = GetField(key, 1);
    const std::string style = GetField(key, 2);

    int slot = 0;
    if (mode == "EDIT") slot = kSlotBaseEdit;
    else if (mode == "DISPLAY") slot = kSlotBaseDisplay;
    else if (mode == "ALARM") slot = kSlotBaseAlarm;
    else return modeError;

    bool text = true;
    if (part == "TEXT") text = true;
    else if (!fonts && part == "BACK") text = false;
    else return partError;

    const char first = style.empty() ? '\0' : style[0];
    if (first == 'N') slot += 0;
    else if (first == 'S' && mode != "ALARM") slot += 1;
    else if (first == 'C' && mode != "ALARM") slot += 2;
    else return partError;

    if (value.empty()) return valueError;
    if (fonts) {
        m_out.m_font[static_cast<size_t>(slot)] = value;
        return 0;
    }
    uint32_t colour = 0;
    if (!ParseColour(value, colour)) return valueError;
    (text ? m_out.m_textColour : m_out.m_backColour)[static_cast<size_t>(slot)] = colour;
    return 0;
}

// Fields 0 to 6 are required: the state number, its text, two colours and three font fields.
// Fields 7 to 9 are appended to the font up to the first empty one.
int Parser::AlarmStatusLine(const std::string& line) {
    std::string fields[10];
    FieldReader reader(line);
    for (std::string& field : fields) field = reader.Next();
    for (int f = 0; f <= 6; ++f)
        if (fields[f].empty()) return kTextBadAlarmStatus;
    CAlarmStatusDef def;
    def.m_text = fields[1];
    if (!ParseColour(fields[2], def.m_textColour) || !ParseColour(fields[3], def.m_backColour))
        return kTextBadAlarmStatus;
    def.m_font = fields[4] + ',' + fields[5] + ',' + fields[6];
    for (int f = 7; f <= 9 && !fields[f].empty(); ++f) def.m_font += ',' + fields[f];
    m_out.m_alarmStatus.SetAt(static_cast<uint32_t>(kw::AtoI(fields[0])), def);
    return 0;
}

// The value is whatever follows '=', and the key is the first blank-separated word, so blanks
// around '=' are allowed. Every key needs a non-empty value.
int Parser::SettingsLine(std::string line) {
    MarkSeparators(line, '=');
    const std::string value = GetField(line, 1);
    if (value.empty()) return kTextSettingsValue;
    MarkSeparators(line, ' ');
    const std::string key = GetField(line, 0);
    const int number = kw::AtoI(value);

    // Both rates must lie between 1 and kMaxPollSeconds. MAXPARAS has only the lower bound.
    if (key == "ALARMRATE" || key == "DISPLAYRATE" || key == "MAXPARAS") {
        if (number < 1) return kTextSettingsValue;
        // The link turns poll periods into ticks and milliseconds; a day keeps
        // those products far inside 32 bits.
        if (key != "MAXPARAS" && number > kMaxPollSeconds) return kTextSettingsValue;
        (key == "ALARMRATE" ? m_out.m_alarmRate : key == "DISPLAYRATE" ? m_out.m_displayRate
                                                                       : m_out.m_maxParas) = number;
    } else if (key == "TOOLTIPS") {
        m_out.m_toolTips = number;
    } else if (key == "TIMERESOLUTION") {
        m_out.m_timeResolution = kw::AtoF(value);
    } else if (key == "DATEFORMAT") {
        m_out.m_dateFormat = number;
    } else if (key == "STOPBUTTON") {
        // Only the exact value "OFF" turns the button off; any other value turns it on.
        m_out.m_stopButton = value == "OFF" ? 0 : 1;
    } else {
        return kTextSettingsKey;
    }
    return 0;
}

// Field 1 is the file and field 2 the loop flag. Keys other than the four fixed ones must have the
// form ALARM=n. For example, "ALARM=12" maps to slot SOUND_ALARM_BASE + 12.
int Parser::SoundLine(const std::string& line) {
    const std::string key = GetField(line, 0);
    const std::string file = GetField(line, 1);
    const int loop = kw::AtoI(GetField(line, 2));
    int slot = -1;
    if (key == "COMMSFAIL") slot = SOUND_COMMSFAIL;
    else if (key == "COMMSOK") slot = SOUND_COMMSOK;
    else if (key == "WARNING") slot = SOUND_WARNING;
    else if (key == "RUNTIME") slot = SOUND_RUNTIME;
    else {
        std::string split = line;
        MarkSeparators(split, '=');
        if (GetField(split, 0) != "ALARM") return kTextSoundKey;
        std::string number = GetField(split, 1);
        while (!number.empty() && IsFieldSpace(number.back())) number.pop_back();
        // A state is one byte: anything but 0 to 255 in plain digits is refused.
        if (number.empty() || number.size() > 3) return kTextSoundKey;
        for (char c : number)
            if (c < '0' || c > '9') return kTextSoundKey;
        const int n = kw::AtoI(number);
        if (n > kMaxAlarmSoundState) return kTextSoundKey;
        slot = SOUND_ALARM_BASE + n;
    }
    m_out.RegisterSound(slot, file, loop);
    return 0;
}

// A password the operator can type: at least one character, all printable ASCII.
bool TypablePassword(std::string_view password) {
    if (password.empty()) return false;
    return std::all_of(password.begin(), password.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Each [PASSWORD] line replaces what an earlier one left. Without a key, the raw line is kept only
// so LoadFile can tell a missing key apart from a missing line.
void Parser::PasswordLine(const std::string& line) {
    m_out.m_passwordLine = line;
    m_out.m_bootstrapPassword.reset();
    m_out.m_bootstrapPasswordCause = 0;
    if (!m_in.key) return;
    // A line that names no password leaves none, so nothing typed can match it,
    // not even an empty entry.
    auto plain = DecipherPassword(line, *m_in.key);
    if (!plain) {
        m_out.m_bootstrapPasswordCause = kTextBootstrapLineTooShort;
        return;
    }
    // Once deciphered, the plain text replaces the stored line. Trailing blanks are then trimmed,
    // because enciphering pads with them.
    m_out.m_passwordLine = *plain;
    std::string trimmed = *plain;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    if (!TypablePassword(trimmed)) {
        m_out.m_bootstrapPasswordCause = kTextBootstrapPasswordEmpty;
        return;
    }
    m_out.m_bootstrapPassword = trimmed;
}

void Parser::DebugLine(std::string line) {
    MarkSeparators(line, '=');
    // The level is only stored here; LoadFile applies it once the whole parse has succeeded.
    m_out.m_debugLevel = static_cast<unsigned>(kw::AtoI(GetField(line, 1)));
}

} // namespace

ContractParseInputs::ContractParseInputs(GraphicLineHandler graphicLineHandler)
    : graphicLine(std::move(graphicLineHandler)) {
    if (!graphicLine) throw std::invalid_argument("contract parse: no [GRAPHIC] line handler");
}

// Sounds are looked up only at a load: the folders may not be known yet here.
ContractContent::ContractContent() {
    m_soundFile.assign(kSoundSlots, std::string());
    m_soundLoop.assign(kSoundSlots, 0);
    m_font.fill(kDefaultFont);
    m_textColour.fill(kColourBlack);
    m_backColour.fill(kColourWhite);
}
ContractContent::~ContractContent() = default;

// The contract folder is left alone, because RegisterSound below searches it. The rates and the
// date format are not reset either.
void ContractContent::ResetForLoad() {
    for (int m = 0; m < kParameterModes; ++m) {
        m_treePaths[m].RemoveAll();
        m_parameters[m].RemoveAll();
    }
    m_alarmStatus.RemoveAll();
    m_graphicTable.RemoveAll();
    m_versionOk = 0;
    m_debugLevel.reset();
    m_bootstrapPassword.reset();
    m_bootstrapPasswordCause = 0;
    m_passwordLine.clear();
    m_contractLine.clear();
    m_contractName.clear();
    m_alarmLogPath.clear();
    m_soundFile.assign(kSoundSlots, std::string());
    m_soundLoop.assign(kSoundSlots, 0);
    for (int s = 0; s < 8; ++s) RegisterSound(s, kDefaultSounds[s], kDefaultSoundLoop[s]);
    m_font.fill(kDefaultFont);
    m_textColour.fill(kColourBlack);
    m_backColour.fill(kColourWhite);
}

// A negative slot is refused, and a slot beyond the current size grows both vectors. Only the last
// path component is used: "..\media\Alarm1.WAV" becomes "Alarm1.WAV", looked up without regard to
// case in the contract folder and then in the media folder. A name that is not found is still
// stored under the media folder, and an empty file name stores an empty string.
bool ContractContent::RegisterSound(int slot, const std::string& file, int loop) {
    if (slot < 0) return false;
    std::string stored;
    if (!file.empty()) {
        // Contracts were written with Windows paths ("..\media\x.wav"): only the
        // file's own name is looked up, inside our two folders.
        std::string name = file;
        for (char& c : name)
            if (c == '\\') c = '/';
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        std::optional<std::filesystem::path> found;
        if (kw::IsBareFileName(name)) {
            if (!m_contractFolder.empty()) found = kw::FindFileNoCase(m_contractFolder, name);
            if (!found) found = kw::FindFileNoCase(kw::Folders().media, name);
        }
        stored = found ? found->string() : (kw::Folders().media / name).string();
    }
    const size_t index = static_cast<size_t>(slot);
    if (m_soundFile.size() <= index) {
        m_soundFile.resize(index + 1);
        m_soundLoop.resize(index + 1, 0);
    }
    m_soundFile[index] = stored;
    m_soundLoop[index] = loop;
    return true;
}

// m_physical counts every line read, joined ones included, so error line numbers match the file.
// Trailing blanks are trimmed before the join check sees the line.
bool ContractLineReader::ReadPhysical(std::string_view& line) {
    if (m_pos >= m_text.size()) return false;
    size_t end = m_text.find('\n', m_pos);
    if (end == std::string_view::npos) end = m_text.size();
    line = m_text.substr(m_pos, end - m_pos);
    m_pos = end + 1;
    ++m_physical;
    while (!line.empty() && IsFieldSpace(line.back())) line.remove_suffix(1);
    return true;
}

// `line` keeps its buffer from one call to the next, so reading a file of short
// lines allocates nothing after the first few.
bool ContractLineReader::Read(std::string& line, int& lineNumber, bool& endsInContinuation) {
    endsInContinuation = false;
    std::string_view physical;
    if (!ReadPhysical(physical)) return false;
    line.assign(physical);
    bool joins = EndsWithContinuation(line);
    while (joins) {
        line.resize(line.size() - 2);
        if (!ReadPhysical(physical)) {
            endsInContinuation = true;
            lineNumber = m_physical;
            return false;
        }
        joins = EndsWithContinuation(physical);
        line += physical;
    }
    lineNumber = m_physical;
    return true;
}

// A new Parser for each call keeps the section and path index from carrying over between loads.
ContractError ParseContract(std::string_view text, ContractContent& out, const ContractParseInputs& in) {
    Parser parser(out, in);
    return parser.Run(text);
}

// The first letter picks the colour; among B-words the third character decides between the two
// values. R followed by E gives one fixed colour, while any other R-word needs three bracketed
// parts, each from 0 to 255. The last part runs to the end of the text, so its closing bracket is
// left to AtoI.
bool ParseColour(const std::string& text, uint32_t& colour) {
    if (text.empty()) return false;
    switch (text[0]) {
    case 'B': colour = (text.size() > 2 && text[2] == 'U') ? 0xFF0000 : 0x000000; return true;
    case 'C': colour = 0xFFFF00; return true;
    case 'G': colour = 0x00FF00; return true;
    case 'M': colour = 0xFF00FF; return true;
    case 'W': colour = 0xFFFFFF; return true;
    case 'Y': colour = 0x00FFFF; return true;
    case 'R': break;
    default: return false;
    }
    if (text.size() > 1 && text[1] == 'E') {
        colour = 0x0000FF;
        return true;
    }
    const size_t open = text.find('(');
    if (open == std::string::npos) return false;
    uint32_t parts[3] = {};
    size_t pos = open + 1;
    for (int i = 0; i < 3; ++i) {
        if (pos > text.size()) return false;
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        const std::string_view part(text.data() + pos, comma - pos);
        if (part.empty()) return false;
        const int v = kw::AtoI(part);
        if (v < 0 || v > 255) return false;
        parts[i] = static_cast<uint32_t>(v);
        pos = comma + 1;
    }
    // The first part is the lowest byte: parts 10, 20 and 30 give 10 + 5120 + 1966080 = 1971210.
    colour = parts[0] + 256u * parts[1] + 65536u * parts[2];
    return true;
}

// Only an exact, case-sensitive match counts. Trailing blanks are trimmed before this is called.
int SectionNumber(std::string_view header) {
    for (int i = 0; i < static_cast<int>(std::size(kSections)); ++i)
        if (header == kSections[i]) return i;
    return SEC_NONE;
}
