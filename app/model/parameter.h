// One controller parameter as the contract defines it and the controller fills it.
//
// This declaration is shared with the plug-ins: they keep a CParameter* for the life
// of a graphic and read (and, when dragging a value, write) m_value, m_noValue,
// m_typeFlags, m_signed, m_rawUnsigned[0], m_rawSigned[0] and m_number in place.
// The member order and widths below are therefore part of the plug-in interface:
// the record is standard-layout (no virtual functions, no base class) and the
// offsets the plug-ins use are pinned at the end of this file.
#pragma once

#include "app/model/edit_info.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Value elements: the index into every per-element array of the record.
enum ValueElement : int {
    VE_CURRENT = 0,
    VE_PRESET = 1,
    VE_LOW_LIMIT = 2,
    VE_HIGH_LIMIT = 3,
    VE_FACTORY_DEFAULT = 4,
    VE_FACTORY_MIN = 5,
    VE_FACTORY_MAX = 6,
};
inline constexpr int kValueElements = 7;
// Change marks: entries 0 to 3 for elements 0 to 3, entry 4 for the access level.
inline constexpr int kChangeMarks = 5;
inline constexpr int kAccessMark = 4;
enum ChangeMark : int { MARK_NONE = 0, MARK_SELECTED = 1, MARK_CHANGED = 2 };

// m_typeFlags bits.
enum ParameterType : uint32_t {
    PARAM_RUN = 0x01,
    PARAM_CRITICAL = 0x02,
    PARAM_NUMERIC = 0x04,
    PARAM_STATE = 0x08,
    PARAM_TIME = 0x10,
    PARAM_DATE = 0x20,
    PARAM_ALARM = 0x40,
};

// The contract sections a record comes from; also the index of the per-mode lists.
enum ParameterMode : int { LIST_EDIT = 0, LIST_DISPLAY = 1, LIST_ALARM = 2 };
inline constexpr int kParameterModes = 3;

class LeadingFields;

// A menu-tree item, opaque to the model (the menu tree owns the items).
using HTREEITEM = void*;

// State value -> state text of one STATE record, shared by every copy of the record.
class CStateMap : public CFlatKeyedMap<uint32_t, std::string> {
public:
    // The lowest state value whose text equals `text` exactly.
    bool FindValue(const std::string& text, uint32_t& value) const;
};

// The graphic type ids a parameter may be shown with, shared by every copy.
using CGraphicTypeArray = std::vector<int32_t>;

class CParameter {
public:
    CParameter() = default;
    // Copies share the state map and the graphic-type ids; the last copy frees them.
    CParameter(const CParameter&) = default;
    CParameter& operator=(const CParameter&) = default;
    CParameter(CParameter&&) noexcept = default;
    CParameter& operator=(CParameter&&) noexcept = default;
    ~CParameter() = default;

    // One parameter line of [EDIT], [DISPLAY] or [ALARM], marked with ','; field 0
    // (branch path and position) was read by the caller. False: the line is bad and
    // the record unusable.
    bool Parse(const std::string& markedLine, HTREEITEM treeItem, int position, int mode);
    // The same with the line's first fields already split off.
    bool Parse(const LeadingFields& fields, std::string_view markedLine, HTREEITEM treeItem, int position, int mode);

    std::string FormatValue(int element);
    std::string FormatRawValue(int element, uint32_t raw);
    // False when the value was too low or too high (whatever the operator answered)
    // or is no state text of the record.
    bool SetValueFromText(int element, const std::string& text);
    // kind +1/-1 one unit, +2/-2 half a step, +3/-3 a full step; within the limits.
    void StepValue(int element, int kind);
    void SetRawValue(int element, uint32_t raw);
    // From the block m_signed selects (a signed value as its two's complement bits).
    uint32_t GetRawValue(int element) const;
    void CopyValue(int destination, int source);
    void UpdateRealValue(int element);
    // Takes a double a plug-in wrote into m_value through SetValueFromText's checks.
    bool ApplyRealValue(int element);

    // The raw values typing may give an element, in the record's block (every
    // 32-bit value is exact as a double): the current value and the preset within
    // the limits; a low limit from the factory minimum to the lowest of factory
    // default, current value and preset; a high limit from the highest of those to
    // the factory maximum; the factory elements anything the block holds.
    struct TypedRange {
        double low;
        double high;
    };
    TypedRange TypedValueRange(int element) const;
    // Why the value the record holds for an element (0 to 3) is one that typing in
    // the grid could not have given it: beyond its typed range, no state of the
    // record, a state record's limit other than the contract's, or no value at
    // all. Null when typing could have given it.
    const char* TypedValueRefusal(int element) const;

    bool CompareEditInfo(const EditInfo& info);
    void LoadEditInfo(const EditInfo& info);
    EditInfo GetEditInfo() const;

    void AddGraphicType(int32_t id);
    bool HasGraphicType(int32_t id) const;
    bool IsInBranch(HTREEITEM item) const { return m_treeItem == item; }

    // Some element or the level is selected or changed: Save sends the record.
    bool IsMarked() const {
        for (int32_t mark : m_changeMark)
            if (mark == MARK_SELECTED || mark == MARK_CHANGED) return true;
        return false;
    }
    bool IsNumeric() const { return (m_typeFlags & PARAM_NUMERIC) != 0; }
    bool IsState() const { return (m_typeFlags & PARAM_STATE) != 0; }
    bool IsAlarm() const { return (m_typeFlags & PARAM_ALARM) != 0; }
    // 10^m_decimals (1.0 for 0 or fewer).
    double ScaleFactor() const;

    // --- plug-in interface: order and widths fixed (see the top of the file) ---
    double m_value[kValueElements] = {};
    int32_t m_differs = 0;
    uint32_t m_stepUnsigned = 0;
    int32_t m_stepSigned = 0;
    int32_t m_changeMark[kChangeMarks] = {};
    uint32_t m_typeFlags = 0;
    int32_t m_noValue[kValueElements] = {};
    int32_t m_signed = 0;
    std::string m_text;
    uint32_t m_rawUnsigned[kValueElements] = {};
    int32_t m_rawSigned[kValueElements] = {};
    int32_t m_accessLevel = 0;
    uint32_t m_number = 0;
    int32_t m_decimals = 0;
    std::string m_units;
    std::string m_name;
    int32_t m_position = 0;
    HTREEITEM m_treeItem = nullptr;
    std::shared_ptr<CStateMap> m_stateMap;
    std::shared_ptr<CGraphicTypeArray> m_graphicTypes;

private:
    static bool IsElement(int element) { return element >= 0 && element < kValueElements; }
    // True when raw values live in m_rawSigned.
    bool SignedBlock() const;
    // The raw value of an element as a double, from the block in use.
    double RawAsDouble(int element) const;
    void StoreRaw(int element, uint32_t raw);
    void StoreScaled(int element, double x);
    // Builds m_text for a raw value as the element's; no-value handling is the caller's.
    void BuildText(int element, uint32_t raw);
    // The numeric path of SetValueFromText for an already read number.
    bool SetNumericValue(int element, double x);
    // (high - low) / 10; a Parse result of 0 becomes 2, elsewhere anything below 2.
    void ComputeStep(bool fromParse);
    bool ParseNumeric(const LeadingFields& fields, int mode);
    bool ParseState(const LeadingFields& leading, std::string_view line);
};

// Sizes and offsets the plug-ins rely on; the interface check reports these.
struct CParameterLayout {
    uint32_t size;
    uint32_t value;
    uint32_t typeFlags;
    uint32_t noValue;
    uint32_t isSigned;
    uint32_t rawUnsigned;
    uint32_t rawSigned;
    uint32_t number;
};

static_assert(std::is_standard_layout_v<CParameter>, "plug-ins read CParameter in place");

inline constexpr CParameterLayout kParameterLayout = {
    sizeof(CParameter),
    offsetof(CParameter, m_value),
    offsetof(CParameter, m_typeFlags),
    offsetof(CParameter, m_noValue),
    offsetof(CParameter, m_signed),
    offsetof(CParameter, m_rawUnsigned),
    offsetof(CParameter, m_rawSigned),
    offsetof(CParameter, m_number),
};

#if defined(__x86_64__) && defined(__GLIBCXX__)
// Pinned for the one target we build: a change here breaks every built plug-in.
static_assert(kParameterLayout.value == 0);
static_assert(kParameterLayout.typeFlags == 88);
static_assert(kParameterLayout.noValue == 92);
static_assert(kParameterLayout.isSigned == 120);
static_assert(kParameterLayout.rawUnsigned == 160);
static_assert(kParameterLayout.rawSigned == 188);
static_assert(kParameterLayout.number == 220);
static_assert(kParameterLayout.size == 344);
#endif
