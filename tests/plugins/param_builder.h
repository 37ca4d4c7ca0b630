// Builds parameter records for plug-in tests: the fields plug-ins read in place,
// set one call at a time.
//   auto rec = kw_test::ParamBuilder().Number(12).Value(3.14159).Units("bar").Make();
#pragma once

#include "app/model/parameter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kw_test {

class ParamBuilder {
public:
    ParamBuilder() {
        // A record as the contract loader leaves it: no value read yet.
        for (int e = 0; e < kValueElements; ++e) m_record.m_noValue[e] = 1;
    }

    ParamBuilder& Number(uint32_t number) { m_record.m_number = number; return *this; }
    ParamBuilder& Name(std::string name) { m_record.m_name = std::move(name); return *this; }
    ParamBuilder& Units(std::string units) { m_record.m_units = std::move(units); return *this; }
    ParamBuilder& Decimals(int32_t decimals) { m_record.m_decimals = decimals; return *this; }
    ParamBuilder& TypeFlags(uint32_t flags) { m_record.m_typeFlags = flags; return *this; }
    ParamBuilder& Signed(bool isSigned) { m_record.m_signed = isSigned ? 1 : 0; return *this; }
    // The element's scaled value; the element then has a value.
    ParamBuilder& Value(double value, int element = VE_CURRENT) {
        m_record.m_value[element] = value;
        m_record.m_noValue[element] = 0;
        return *this;
    }
    ParamBuilder& NoValue(int element = VE_CURRENT) { m_record.m_noValue[element] = 1; return *this; }
    ParamBuilder& Raw(uint32_t raw, int element = VE_CURRENT) {
        m_record.m_rawUnsigned[element] = raw;
        m_record.m_rawSigned[element] = static_cast<int32_t>(raw);
        return *this;
    }
    ParamBuilder& GraphicType(int32_t id) {
        if (!m_record.m_graphicTypes) m_record.m_graphicTypes = std::make_shared<CGraphicTypeArray>();
        m_record.m_graphicTypes->push_back(id);
        return *this;
    }

    CParameter Build() const { return m_record; }
    std::unique_ptr<CParameter> Make() const { return std::make_unique<CParameter>(m_record); }

private:
    CParameter m_record;
};

} // namespace kw_test
