/*
 * Parses one contract parameter line into a CParameter and keeps its values afterwards. Each of
 * the seven elements holds a raw integer in the unsigned or the signed block, a no-value flag, and
 * a real value in m_value that UpdateRealValue derives from the raw one. Parse fixes the record's
 * kind from its type words, then the numeric or state path fills defaults and limits, and every
 * real value is recomputed. Later edits from typed text, steps, controller raw values and
 * edit-info records write the raw block first and then refresh the real value; typed values and
 * loaded edit info also recompute the step. Formatting writes into m_text and returns a copy.
 */
#include "app/model/parameter.h"

#include "app/model/field_tokenizer.h"
#include "app/model/parameter_list.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/model/value_prompt.h"
#include "platform/core/numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A contract may give any number of decimals; the text shows at most this many.
constexpr int kMaxShownDecimals = 40;

// Half away from zero, then towards zero: the controller tools' rounding.
double RoundHalfAway(double product) {
    // Adding or subtracting one half before truncating: 2.5 gives 3, -2.5 gives -3, and 2.4 gives
    // 2.
    return std::trunc(product >= 0.0 ? product + 0.5 : product - 0.5);
}

} // namespace

// Scans the pairs in the map's own order and stops at the first exact match; on no match `value`
// is left as it was.
bool CStateMap::FindValue(const std::string& text, uint32_t& value) const {
    for (const auto& [state, stateText] : *this) {
        if (stateText == text) {
            value = state;
            return true;
        }
    }
    return false;
}

// Example: 2 decimals give 100.0, so raw 1235 stands for 12.35.
double CParameter::ScaleFactor() const {
    double factor = 1.0;
    // Past 10^308 the factor is infinite and stays so: stop there.
    for (int i = 0; i < m_decimals && factor != HUGE_VAL; ++i) factor *= 10.0;
    return factor;
}

// STATE and ALARM records keep their raw values in the unsigned block whatever
// the type words said.
bool CParameter::SignedBlock() const {
    return m_signed != 0 && (m_typeFlags & (PARAM_STATE | PARAM_ALARM)) == 0;
}

double CParameter::RawAsDouble(int element) const {
    return SignedBlock() ? static_cast<double>(m_rawSigned[element])
                         : static_cast<double>(m_rawUnsigned[element]);
}

void CParameter::StoreRaw(int element, uint32_t raw) {
    if (SignedBlock())
        m_rawSigned[element] = static_cast<int32_t>(raw);
    else
        m_rawUnsigned[element] = raw;
}

// A contract number scaled and rounded into the record's block; values beyond the
// block's range take its nearest end rather than wrapping.
void CParameter::StoreScaled(int element, double x) {
    // Example: 2 decimals and 12.345 give 1234.5, which rounds to 1235.
    const double raw = RoundHalfAway(x * ScaleFactor());
    if (SignedBlock())
        m_rawSigned[element] = kw::DoubleToInt32(raw);
    else
        m_rawUnsigned[element] = kw::DoubleToUInt32(raw);
}

// Example with unsigned limits 0 and 15: the tenth is 1, which a Parse keeps but any later call
// raises to 2.
void CParameter::ComputeStep(bool fromParse) {
    if (SignedBlock()) {
        // 64-bit: the difference of two 32-bit limits can exceed 32 bits.
        int64_t step = (static_cast<int64_t>(m_rawSigned[VE_HIGH_LIMIT]) - m_rawSigned[VE_LOW_LIMIT]) / 10;
        // A signed tenth of -1, 0 or 1 becomes 2; the difference divided by ten fits 32 bits
        // again, so the cast below keeps every value.
        if (step > -2 && step < 2) step = 2;
        m_stepSigned = static_cast<int32_t>(step);
    } else {
        uint32_t step = (m_rawUnsigned[VE_HIGH_LIMIT] - m_rawUnsigned[VE_LOW_LIMIT]) / 10;
        if (fromParse ? step == 0 : step < 2) step = 2;
        m_stepUnsigned = step;
    }
}

// Splits the leading fields itself and hands the whole line on for the state pairs.
bool CParameter::Parse(const std::string& line, HTREEITEM treeItem, int position, int mode) {
    return Parse(LeadingFields(line), line, treeItem, position, mode);
}

bool CParameter::Parse(const LeadingFields& fields, std::string_view line, HTREEITEM treeItem, int position,
                       int mode) {
    // A bad mode is refused before anything in the record is touched; after this the tree item and
    // position are set even when the line is later refused.
    if (mode < LIST_EDIT || mode > LIST_ALARM) return false;
    m_treeItem = treeItem;
    m_position = position;

    m_name = fields[2];
    if (m_name.empty()) return false;
    const int number = kw::AtoI(fields[3]);
    if (number < 0) return false;
    m_number = static_cast<uint32_t>(number);

    // The line was marked outside quotes and its quotes replaced, so every '|' of
    // the field separates two type words.
    std::string_view types = fields[1];
    if (types.empty()) return false;
    std::fill(std::begin(m_changeMark), std::end(m_changeMark), MARK_NONE);
    m_typeFlags = 0;
    m_signed = 0;
    // SIGN and UNSIGN overwrite each other, so the last one wins; an empty word, as from '||' or a
    // trailing '|', ends the list and leaves any later words unread, and an unknown word refuses
    // the line.
    for (;;) {
        const size_t bar = types.find('|');
        std::string_view word = types.substr(0, bar);
        types = bar == std::string_view::npos ? std::string_view() : types.substr(bar + 1);
        while (!word.empty() && IsFieldSpace(word.front())) word.remove_prefix(1);
        while (!word.empty() && word.front() == kQuoteMark) word.remove_prefix(1);
        while (!word.empty() && IsFieldSpace(word.back())) word.remove_suffix(1);
        if (word.empty()) break;
        if (word == "ALARM") m_typeFlags |= PARAM_ALARM;
        else if (word == "SIGN") m_signed = 1;
        else if (word == "UNSIGN") m_signed = 0;
        else if (word == "RUN") m_typeFlags |= PARAM_RUN;
        else if (word == "CRITICAL") m_typeFlags |= PARAM_CRITICAL;
        else if (word == "NUMERIC") m_typeFlags |= PARAM_NUMERIC;
        else if (word == "STATE") m_typeFlags |= PARAM_STATE;
        else if (word == "TIME") m_typeFlags |= PARAM_TIME;
        else if (word == "DATE") m_typeFlags |= PARAM_DATE;
        else return false;
    }

    // An ALARM word is required in the alarm section and refused in the others.
    if ((mode == LIST_ALARM) != IsAlarm()) return false;
    // The record must be exactly one of numeric, state or alarm, so the TIME and DATE branch below
    // is reached only by an alarm record.
    const int kinds = int(IsNumeric()) + int(IsState()) + int(IsAlarm());
    if (kinds != 1) return false;

    // Every element starts blank, and the kind's parser then clears the ones the contract gives;
    // the state map of an earlier parse is dropped here, while copies keep theirs.
    std::fill(std::begin(m_noValue), std::end(m_noValue), 1);
    m_stateMap.reset();
    if (IsAlarm()) {
        m_rawUnsigned[VE_CURRENT] = 0;
        m_noValue[VE_CURRENT] = 0;
    }
    // Access level starts at 5, the same cap LoadEditInfo applies.
    m_accessLevel = 5;

    if (IsNumeric()) {
        if (!ParseNumeric(fields, mode)) return false;
    } else if (IsState()) {
        if (!ParseState(fields, line)) return false;
    } else if (m_typeFlags & (PARAM_TIME | PARAM_DATE)) {
        m_signed = 0;
    }

    // Blank elements get a real value of 0.0 here.
    for (int e = 0; e < kValueElements; ++e) UpdateRealValue(e);
    return true;
}

// The type words were read first, so the SIGN choice already decides which block the scaled values
// go to.
bool CParameter::ParseNumeric(const LeadingFields& fields, int mode) {
    const std::string_view decimals = fields[4];
    if (decimals.empty()) return false;
    // Any count is taken: 0 or less scales by 1.0, and a large one only pushes the
    // raw values to their block's ends.
    m_decimals = kw::AtoI(decimals);
    m_units = fields[5];
    // Elements 1 to 6 hold contract values; the current value stays blank until the controller
    // gives one, although a value is stored for it below.
    std::fill(std::begin(m_noValue) + 1, std::end(m_noValue), 0);

    double values[3];
    for (int i = 0; i < 3; ++i) {
        const std::string_view text = fields[6 + i];
        // An empty value refuses the line only in the edit section.
        if (text.empty() && mode == LIST_EDIT) return false;
        values[i] = kw::AtoF(text);
    }
    // Example: 1 decimal with fields 2.5, 0 and 10 gives raw 25 for current, preset and factory
    // default, 0 for both minimums, 100 for both maximums, and a step of 10.
    for (int e : {VE_CURRENT, VE_PRESET, VE_FACTORY_DEFAULT}) StoreScaled(e, values[0]);
    for (int e : {VE_LOW_LIMIT, VE_FACTORY_MIN}) StoreScaled(e, values[1]);
    for (int e : {VE_HIGH_LIMIT, VE_FACTORY_MAX}) StoreScaled(e, values[2]);
    ComputeStep(true);
    return true;
}

// For a state record m_decimals holds the state count, which TypedValueRefusal reads back as the
// high limit plus one.
bool CParameter::ParseState(const LeadingFields& leading, std::string_view line) {
    m_signed = 0;
    const std::string_view countText = leading[4];
    const int count = kw::AtoI(countText);
    if (countText.empty() || count < 1) return false;
    m_decimals = count;
    auto states = std::make_shared<CStateMap>();
    // One allocation for the usual few states; a long list grows as it is read.
    states->Reserve(static_cast<size_t>(std::min(count, 16)));
    m_units.clear();
    // Fields run out long before a huge count is reached.
    FieldReader fields(line, 5);
    // Each state takes a value field and a text field; if either is empty the line is refused
    // before the map is installed, so a refused record has no state map.
    for (int k = 0; k < count; ++k) {
        const std::string_view value = fields.NextView();
        const std::string_view text = fields.NextView();
        if (value.empty() || text.empty()) return false;
        states->SetAt(static_cast<uint32_t>(kw::AtoI(value)), std::string(text));
    }
    // The field after the last pair is the default state.
    const uint32_t defaultValue = static_cast<uint32_t>(kw::AtoL(fields.NextView()));
    m_stateMap = std::move(states);
    for (int e : {VE_CURRENT, VE_PRESET, VE_FACTORY_DEFAULT}) m_rawUnsigned[e] = defaultValue;
    m_rawUnsigned[VE_LOW_LIMIT] = 0;
    // The limits are 0 and count-1 whatever values the pairs use: a count of 3 gives limits 0 and
    // 2.
    m_rawUnsigned[VE_HIGH_LIMIT] = static_cast<uint32_t>(count - 1);
    // Preset, both limits and factory default now hold values; the current value and the factory
    // minimum and maximum stay blank.
    for (int e = VE_PRESET; e <= VE_FACTORY_DEFAULT; ++e) m_noValue[e] = 0;
    return true;
}

void CParameter::BuildText(int element, uint32_t raw) {
    if (IsNumeric()) {
        // In the signed block the raw bits are read as two's complement: 0xFFFFFFFF with 2
        // decimals shows -0.01.
        const double raw64 = SignedBlock() ? static_cast<double>(static_cast<int32_t>(raw))
                                           : static_cast<double>(raw);
        // Decimals are clamped to 0..40 only for the format; the scale still uses the full count.
        m_text = kw::FormatC("%.*f", std::clamp(m_decimals, 0, kMaxShownDecimals), raw64 / ScaleFactor());
    } else if (IsState()) {
        std::string stateText;
        // Only the current value, preset and factory default of a state record have a text; an
        // unknown state shows the unknown-state text, except for the factory default, which shows
        // nothing.
        const bool shown = element == VE_CURRENT || element == VE_PRESET || element == VE_FACTORY_DEFAULT;
        if (!shown)
            m_text.clear();
        else if (m_stateMap && m_stateMap->Lookup(raw, stateText))
            m_text = stateText;
        else if (element == VE_FACTORY_DEFAULT)
            m_text.clear();
        else
            m_text = TextTable().GetText(kTextUnknownState);
    } else if (m_typeFlags & PARAM_TIME) {
        // A time or date record shows a fixed pattern, never a value.
        m_text = "hh:mm:ss";
    } else if (m_typeFlags & PARAM_DATE) {
        m_text = "DD/MM/CCYY";
    }
}

std::string CParameter::FormatValue(int element) {
    if (!IsElement(element)) return {};
    if (IsAlarm()) {
        const CAlarmStatusMap* statuses = GetAlarmStatusTable();
        const CAlarmStatusDef* status = statuses ? statuses->Find(m_rawUnsigned[element]) : nullptr;
        m_text = status ? status->m_text : "??";
        return m_text;
    }
    // A blank element shows one space here, while FormatRawValue gives an empty string.
    if (m_noValue[element]) {
        m_text = " ";
        return m_text;
    }
    // m_text is scratch: each call overwrites it and the caller gets a copy.
    BuildText(element, GetRawValue(element));
    return m_text;
}

std::string CParameter::FormatRawValue(int element, uint32_t raw) {
    if (!IsElement(element)) return {};
    if (m_noValue[element]) {
        m_text.clear();
        return m_text;
    }
    BuildText(element, raw);
    return m_text;
}

bool CParameter::SetValueFromText(int element, const std::string& text) {
    if (!IsElement(element)) return false;
    if (IsNumeric()) return SetNumericValue(element, kw::AtoF(text));
    if (IsState()) {
        uint32_t state = 0;
        // The text must equal a state text exactly; on no match nothing changes.
        if (!m_stateMap || !m_stateMap->FindValue(text, state)) return false;
        m_rawUnsigned[element] = state;
        m_noValue[element] = 0;
        ComputeStep(false);
        UpdateRealValue(element);
        return true;
    }
    // A time or date record only gets its pattern text and keeps its value; an alarm record
    // changes nothing; both report success.
    if (m_typeFlags & PARAM_TIME)
        m_text = "hh:mm:ss";
    else if (m_typeFlags & PARAM_DATE)
        m_text = "DD/MM/CCYY";
    return true;
}

CParameter::TypedRange CParameter::TypedValueRange(int element) const {
    const bool isSigned = SignedBlock();
    // The factory elements may take anything the block holds: 0 to 4294967295 unsigned, or the
    // whole int32 range signed.
    TypedRange range{isSigned ? static_cast<double>(INT32_MIN) : 0.0,
                     isSigned ? static_cast<double>(INT32_MAX) : static_cast<double>(UINT32_MAX)};
    switch (element) {
    case VE_CURRENT:
    case VE_PRESET:
        range = {RawAsDouble(VE_LOW_LIMIT), RawAsDouble(VE_HIGH_LIMIT)};
        break;
    case VE_LOW_LIMIT:
        range = {RawAsDouble(VE_FACTORY_MIN),
                 std::min({RawAsDouble(VE_FACTORY_DEFAULT), RawAsDouble(VE_CURRENT), RawAsDouble(VE_PRESET)})};
        break;
    case VE_HIGH_LIMIT:
        range = {std::max({RawAsDouble(VE_FACTORY_DEFAULT), RawAsDouble(VE_CURRENT), RawAsDouble(VE_PRESET)}),
                 RawAsDouble(VE_FACTORY_MAX)};
        break;
    default:
        break;
    }
    return range;
}

const char* CParameter::TypedValueRefusal(int element) const {
    static constexpr const char* kNoValue[4] = {"current value shown blank", "preset shown blank",
                                                "low limit shown blank", "high limit shown blank"};
    static constexpr const char* kOutside[4] = {
        "current value outside its limits", "preset outside its limits",
        "low limit outside the factory minimum and the values it bounds",
        "high limit outside the values it bounds and the factory maximum"};
    // Only the four elements the controller takes are judged; the factory ones are refused
    // outright.
    if (element < VE_CURRENT || element > VE_HIGH_LIMIT) return "not a value the controller takes";
    if (m_noValue[element]) return kNoValue[element];
    if (IsNumeric()) {
        const TypedRange range = TypedValueRange(element);
        const double raw = RawAsDouble(element);
        return raw < range.low || raw > range.high ? kOutside[element] : nullptr;
    }
    if (IsState()) {
        // Only a state is typed; the limits stay those the contract gives every state record.
        if (element == VE_LOW_LIMIT) return m_rawUnsigned[element] == 0 ? nullptr : "state parameter's low limit changed";
        if (element == VE_HIGH_LIMIT)
            return m_decimals > 0 && m_rawUnsigned[element] == static_cast<uint32_t>(m_decimals - 1)
                       ? nullptr
                       : "state parameter's high limit changed";
        std::string text;
        // The current value and the preset must be known states.
        if (m_stateMap && m_stateMap->Lookup(m_rawUnsigned[element], text)) return nullptr;
        return element == VE_CURRENT ? "current value not one of the states" : "preset not one of the states";
    }
    // Neither kind: no contract line makes such a record, and typing changes nothing in it.
    return nullptr;
}

// Bounds are compared in double, where every 32-bit value is exact, so a number far
// outside the block's range (5e9, 1e400, an infinity) is too high or too low and is
// never wrapped into range by a truncating conversion. A NaN counts as too low.
bool CParameter::SetNumericValue(int element, double x) {
    // Example with 1 decimal and limits 0 and 100: 12.34 becomes 123 and is stored; 15 becomes
    // 150, is too high, is stored as 100 only if ConfirmOutOfRange agrees, and the call returns
    // false either way.
    const bool isSigned = SignedBlock();
    const auto [low, high] = TypedValueRange(element);

    bool tooLow = false;
    bool tooHigh = false;
    double v = std::isnan(x) ? -HUGE_VAL : RoundHalfAway(x * ScaleFactor());
    // The typed number itself is tested, so -0.04 is too low even though it rounds to 0.
    if (!isSigned && !(x >= 0.0)) {
        tooLow = true;
        v = low;
    }
    if (v < low) {
        tooLow = true;
        v = low;
    }
    if (v > high) {
        tooHigh = true;
        v = high;
    }

    // A clamped value is stored only on ConfirmOutOfRange's approval, and then as the nearer end
    // rather than as typed; the step and the real value are refreshed whether or not anything was
    // stored.
    const bool store = !(tooLow || tooHigh) || ConfirmOutOfRange(tooHigh);
    if (store) {
        if (isSigned)
            m_rawSigned[element] = kw::DoubleToInt32(v);
        else
            m_rawUnsigned[element] = kw::DoubleToUInt32(v);
        m_noValue[element] = 0;
    }
    ComputeStep(false);
    UpdateRealValue(element);
    return !(tooLow || tooHigh);
}

void CParameter::StepValue(int element, int kind) {
    if (!IsElement(element)) return;
    // A kind of 0 or beyond ±3 changes nothing.
    if (kind == 0 || kind < -3 || kind > 3) return;
    const int size = kind < 0 ? -kind : kind;
    const bool up = kind > 0;
    // A blank element is stepped from the raw value it already holds.
    m_noValue[element] = 0;

    if (SignedBlock()) {
        // Example: a step of 10 gives amounts 1, 5 and 10; from 95 with a high limit of 100, a
        // full step up stops at 100.
        const int64_t amount = size == 1 ? 1 : size == 2 ? m_stepSigned / 2 : m_stepSigned;
        int64_t v = static_cast<int64_t>(m_rawSigned[element]) + (up ? amount : -amount);
        if (v < m_rawSigned[VE_LOW_LIMIT]) v = m_rawSigned[VE_LOW_LIMIT];
        if (v > m_rawSigned[VE_HIGH_LIMIT]) v = m_rawSigned[VE_HIGH_LIMIT];
        m_rawSigned[element] = static_cast<int32_t>(v);
    } else {
        const uint64_t amount = size == 1 ? 1 : size == 2 ? m_stepUnsigned / 2 : m_stepUnsigned;
        // Sums are made in 64 bits so stepping up cannot wrap; stepping down stops at 0 before the
        // low limit is applied.
        uint64_t v = m_rawUnsigned[element];
        if (up) {
            v += amount;
            if (v > UINT32_MAX || v > m_rawUnsigned[VE_HIGH_LIMIT]) v = m_rawUnsigned[VE_HIGH_LIMIT];
        } else {
            v = v < amount ? 0 : v - amount;
            if (v < m_rawUnsigned[VE_LOW_LIMIT]) v = m_rawUnsigned[VE_LOW_LIMIT];
        }
        m_rawUnsigned[element] = static_cast<uint32_t>(v);
    }
    UpdateRealValue(element);
}

void CParameter::SetRawValue(int element, uint32_t raw) {
    if (!IsElement(element)) return;
    // A signed record takes the bits as two's complement, so 0xFFFFFFFF becomes -1; the step is
    // not recomputed even when a limit changes.
    StoreRaw(element, raw);
    m_noValue[element] = 0;
    UpdateRealValue(element);
}

uint32_t CParameter::GetRawValue(int element) const {
    if (!IsElement(element)) return 0;
    return SignedBlock() ? static_cast<uint32_t>(m_rawSigned[element]) : m_rawUnsigned[element];
}

void CParameter::CopyValue(int destination, int source) {
    if (!IsElement(destination) || !IsElement(source)) return;
    // Both blocks are copied, so the copy is right whichever one is in use; the destination is
    // marked as holding a value whatever the source's mark.
    m_rawUnsigned[destination] = m_rawUnsigned[source];
    m_rawSigned[destination] = m_rawSigned[source];
    m_noValue[destination] = 0;
    UpdateRealValue(destination);
}

void CParameter::UpdateRealValue(int element) {
    if (!IsElement(element)) return;
    // Time, date and alarm records that hold a value keep whatever m_value already held.
    if (m_noValue[element])
        m_value[element] = 0.0;
    else if (IsNumeric())
        m_value[element] = RawAsDouble(element) / ScaleFactor();
    else if (IsState())
        m_value[element] = static_cast<double>(m_rawUnsigned[element]);
}

// The double goes through the same checks and prompts as typed text, but as the
// number itself: a "%f" text would drop digits past the sixth decimal.
bool CParameter::ApplyRealValue(int element) {
    if (!IsElement(element)) return false;
    if (IsNumeric()) return SetNumericValue(element, m_value[element]);
    return SetValueFromText(element, kw::FormatC("%f", m_value[element]));
}

bool CParameter::CompareEditInfo(const EditInfo& info) {
    m_differs = 0;
    // A state record is compared on its current value and preset only; a numeric one also on both
    // limits.
    const int count = IsState() ? 2 : 4;
    for (int i = 0; i < count; ++i)
        if (GetRawValue(i) != info.value[i]) m_differs = 1;
    // Each of the two incoming state values must be a known state; m_text is left holding the text
    // of the last one found.
    if (IsState()) {
        for (int i = 0; i < 2; ++i) {
            std::string text;
            if (m_stateMap && m_stateMap->Lookup(info.value[i], text))
                m_text = text;
            else
                m_differs = 1;
        }
    }
    return m_differs != 0;
}

void CParameter::LoadEditInfo(const EditInfo& info) {
    for (int i = 0; i < 4; ++i) {
        StoreRaw(i, info.value[i]);
        m_noValue[i] = 0;
        m_changeMark[i] = MARK_NONE;
        UpdateRealValue(i);
    }
    // The access level is capped at 5; the step is recomputed because the limits may have changed.
    m_accessLevel = std::min<int32_t>(info.accessLevel, 5);
    m_changeMark[kAccessMark] = MARK_NONE;
    ComputeStep(false);
}

EditInfo CParameter::GetEditInfo() const {
    EditInfo info;
    for (int i = 0; i < 4; ++i) info.value[i] = GetRawValue(i);
    // Clamped to 0..255 before narrowing to a byte.
    info.accessLevel = static_cast<uint8_t>(std::clamp<int32_t>(m_accessLevel, 0, 255));
    return info;
}

void CParameter::AddGraphicType(int32_t id) {
    // Created on first use; copies made after that share the one list, so an id added through any
    // of them shows in all. A duplicate id is appended again.
    if (!m_graphicTypes) m_graphicTypes = std::make_shared<CGraphicTypeArray>();
    m_graphicTypes->push_back(id);
}

// False when no id was ever added.
bool CParameter::HasGraphicType(int32_t id) const {
    return m_graphicTypes &&
           std::find(m_graphicTypes->begin(), m_graphicTypes->end(), id) != m_graphicTypes->end();
}
