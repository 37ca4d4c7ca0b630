// The contract configuration file (.CCF) as text: logical lines, the thirteen
// sections and their data lines. This layer only reads: lines go in, the lists,
// tables and settings of a ContractContent come out, or the first error as the
// physical line number and the text number of its message. Showing the message,
// the file dialog and everything around the load is CContractConfig's (contract_config.h).
#pragma once

#include "app/model/cipher.h"
#include "app/model/graphic_table.h"
#include "app/model/parameter.h"
#include "app/model/parameter_list.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The marker a parameter carries when its contract path has no '.': no item equals it.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000));

// The three menu trees the loader fills, one per mode (0 Edit, 1 Display, 2 Alarm).
class ContractMenuTree {
public:
    virtual ~ContractMenuTree() = default;
    // Appends an item as the last child of `parent` (TVI_ROOT: the top level) and
    // returns its handle; null when it cannot be inserted.
    virtual HTREEITEM InsertItem(int mode, const std::string& caption, HTREEITEM parent) = 0;
};

// Font and colour slots: a mode base plus a style offset.
inline constexpr int kStyleSlots = 10;
inline constexpr int kSlotBaseEdit = 0;
inline constexpr int kSlotBaseDisplay = 3;
inline constexpr int kSlotBaseAlarm = 6;
inline constexpr const char* kDefaultFont = "Arial,10,0,0,0,0";
inline constexpr uint32_t kColourBlack = 0x000000;
inline constexpr uint32_t kColourWhite = 0xFFFFFF;

// Sound slots: 0 to 3 the named events, 4 + n alarm state n.
enum SoundSlot : int {
    SOUND_COMMSFAIL = 0,
    SOUND_COMMSOK = 1,
    SOUND_WARNING = 2,
    SOUND_RUNTIME = 3,
    SOUND_ALARM_BASE = 4,
};
inline constexpr int kSoundSlots = 10;
// The longest poll period (DISPLAYRATE, ALARMRATE) a contract may set: one day.
inline constexpr int kMaxPollSeconds = 86400;
inline constexpr int kMaxAlarmSoundState = 255;

// Everything a contract file defines.
struct ContractContent {
    ContractContent();
    ContractContent(const ContractContent&) = delete;
    ContractContent& operator=(const ContractContent&) = delete;
    virtual ~ContractContent();

    // Empties the lists, trees' tables and maps and gives fonts, colours and sounds
    // their per-load defaults. Settings keep their values (they default once).
    void ResetForLoad();

    // Stores a sound for a slot (a negative slot is refused). A bare name is looked
    // up, without regard to case, in the contract folder and then in the media
    // folder; when neither holds it the media folder's path is stored untested.
    // Names are only ever handed to the sound player, never to a shell.
    bool RegisterSound(int slot, const std::string& file, int loop);

    int32_t m_dateFormat = 0;
    std::string m_alarmLogPath;
    int32_t m_contractChecksum = 0;
    int32_t m_contractIssue = 0;
    int32_t m_contractVersion = 0;
    double m_timeResolution = 0.1;
    int32_t m_maxParas = 10;
    int32_t m_toolTips = 1;
    int32_t m_displayRate = 2;
    int32_t m_alarmRate = 1;
    int32_t m_stopButton = 1;
    uint8_t m_versionOk = 0;
    std::array<uint32_t, kStyleSlots> m_backColour{};
    std::array<uint32_t, kStyleSlots> m_textColour{};
    std::array<std::string, kStyleSlots> m_font;
    std::string m_passwordLine;        // deciphered in place when the key allows it
    std::string m_contractLine;
    std::string m_contractName;
    std::string m_contractFolder;      // with its trailing '/'
    std::string m_contractPath;
    CParameterList m_parameters[kParameterModes];
    CNamedTable m_treePaths[kParameterModes];
    std::vector<int32_t> m_soundLoop;
    std::vector<std::string> m_soundFile;
    CAlarmStatusMap m_alarmStatus;
    CGraphicTable m_graphicTable;

    // What the load hands on: the [DEBUG] level and the bootstrap password.
    std::optional<unsigned> m_debugLevel;
    std::optional<std::string> m_bootstrapPassword;
    // When a [PASSWORD] line was deciphered with a key but gave no password, the
    // text that names why (too short, or empty or unprintable); else 0.
    int m_bootstrapPasswordCause = 0;
};

// What the parser needs besides the lines.
struct ContractParseInputs {
    // Handles one [GRAPHIC] line: 0 when stored, else a text number. The program
    // test-loads the entry's plug-in (ParseGraphicEntry of graphic_table.h).
    using GraphicLineHandler = std::function<int(const std::string& markedLine, CGraphicTable& table)>;

    // The handler is required: a contract's graphics are never taken unchecked.
    // An empty one throws std::invalid_argument.
    explicit ContractParseInputs(GraphicLineHandler graphicLineHandler);

    const GraphicLineHandler graphicLine;
    ContractMenuTree* tree = nullptr;
    // Text 49, the program's release; its digit before the first '.' must match [SCOPE].
    std::string releaseText;
    // The installation key that deciphers [PASSWORD]; without it the line stays as read.
    std::optional<CipherKey> key;
    // Receives an entry per [ALARM] parameter.
    CAlarmStateMap* alarmStates = &g_alarmStateMap;
};

struct ContractError {
    int line = 0;          // physical line number, from 1
    int text = 0;          // text number of the message; 0 = no error
    // Why, on a line of its own after the message when there is more to say: a
    // text number (0: none) followed by what it names, or the system's reason alone.
    int causeText = 0;
    std::string cause;
    explicit operator bool() const { return text != 0; }
};

// Logical lines of a contract file: right-trimmed physical lines, "\C" at the end
// joining the next one.
class ContractLineReader {
public:
    explicit ContractLineReader(std::string_view text) : m_text(text) {}
    // The next logical line and the number of its last physical line. False at the
    // end of the file; `endsInContinuation` tells when the file ended inside a "\C" join.
    bool Read(std::string& line, int& lineNumber, bool& endsInContinuation);
    int PhysicalLines() const { return m_physical; }

private:
    bool ReadPhysical(std::string_view& line);

    std::string_view m_text;
    size_t m_pos = 0;
    int m_physical = 0;
};

// Parses a whole contract file into `out` (which the caller has reset). The first
// error ends the parse.
ContractError ParseContract(std::string_view text, ContractContent& out, const ContractParseInputs& in);

// A colour word or RGB(r,g,b) as COLORREF 0x00BBGGRR; false when invalid.
bool ParseColour(const std::string& text, uint32_t& colour);

// The thirteen section headers; -1 for any other text.
int SectionNumber(std::string_view header);
