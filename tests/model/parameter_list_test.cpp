#include "app/model/field_tokenizer.h"
#include "app/model/parameter_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

CParameter StateRecord() {
    std::string line = "1.1,STATE,Mode,7,2,0,Off,1,On,0";
    MarkSeparators(line, ',');
    CParameter p;
    EXPECT_TRUE(p.Parse(line, nullptr, 1, LIST_EDIT));
    return p;
}

TEST(ParameterList, RecordsStayPutWhileTheListGrows) {
    // Plug-ins keep pointers into the list.
    CParameterList list;
    CParameter* first = &list.Add(StateRecord());
    const CParameter* firstConst = &list.GetAt(0);
    for (int i = 0; i < 2000; ++i) list.Add(StateRecord()).m_number = static_cast<uint32_t>(i + 100);
    EXPECT_EQ(first, &list[0]);
    EXPECT_EQ(firstConst, first);
    EXPECT_EQ(first->m_number, 7u);
    EXPECT_EQ(list.GetSize(), 2001);
    EXPECT_EQ(list[2000].m_number, 2099u);
}

TEST(ParameterList, EveryIndexReachesItsOwnRecordAcrossStorageBlocks) {
    // Enough records for many blocks of storage, walked three ways, in rounds on
    // one list emptied between them: without a reservation, and reserved for
    // fewer, exactly as many and far more records than are added (the last is
    // more than the list takes in one block). Records past a reservation go to
    // further blocks and everything stays put.
    constexpr int kRecords = 5000;
    const size_t reserved[] = {0, 0, 1000, kRecords, 5001, size_t{1} << 40};
    CParameterList list;
    for (size_t round = 0; round < std::size(reserved); ++round) {
        SCOPED_TRACE(round);
        list.Reserve(reserved[round]);
        std::vector<CParameter*> added;
        for (int i = 0; i < kRecords; ++i) {
            // Once records are there, a reservation changes nothing.
            if (i == 10) list.Reserve(100000);
            CParameter record = StateRecord();
            record.m_number = static_cast<uint32_t>(i);
            added.push_back(&list.Add(std::move(record)));
        }
        ASSERT_EQ(list.GetSize(), kRecords);
        int walked = 0;
        for (CParameter& p : list) {
            ASSERT_EQ(&p, added[static_cast<size_t>(walked)]);
            ++walked;
        }
        EXPECT_EQ(walked, kRecords);
        for (int i = 0; i < kRecords; ++i) {
            ASSERT_EQ(&list[i], added[static_cast<size_t>(i)]) << i;
            ASSERT_EQ(list.GetAt(i).m_number, static_cast<uint32_t>(i));
        }
        EXPECT_THROW(list.GetAt(kRecords), std::out_of_range);
        EXPECT_THROW(list.GetAt(-1), std::out_of_range);
        list.RemoveAll();
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_TRUE(list.begin() == list.end());
    }
}

TEST(ParameterList, RemoveAllFreesASharedStateMapOnce) {
    std::weak_ptr<CStateMap> states;
    CParameterList list;
    {
        CParameter local = StateRecord();
        local.AddGraphicType(4);
        states = local.m_stateMap;
        list.Add(local);
        list.Add(local);
        CParameter copy = list[1];
        copy = list[0];
    }
    // The local record is gone; the list's records still share its map and ids.
    ASSERT_FALSE(states.expired());
    EXPECT_EQ(list[0].m_stateMap, list[1].m_stateMap);
    EXPECT_EQ(list[0].m_graphicTypes, list[1].m_graphicTypes);
    std::string text;
    EXPECT_TRUE(list[1].m_stateMap->Lookup(1, text));
    EXPECT_EQ(text, "On");

    list.RemoveAll();
    EXPECT_TRUE(states.expired());
    EXPECT_TRUE(list.IsEmpty());
}

TEST(ParameterList, WalksInContractOrder) {
    CParameterList list;
    for (uint32_t n : {5u, 3u, 9u}) list.Add(StateRecord()).m_number = n;
    std::string order;
    for (const CParameter& p : list) order += std::to_string(p.m_number);
    EXPECT_EQ(order, "539");
}

TEST(NamedTable, LookupIsExactAndFirstMatchWins) {
    int a = 0, b = 0, c = 0;
    CNamedTable table;
    table.Add("1", &a);
    table.Add("1.2 ", &b);   // as read from a quoted path
    table.Add("1", &c);
    EXPECT_EQ(table.Lookup("1"), &a);
    EXPECT_EQ(table.Lookup("1.2"), nullptr);
    EXPECT_EQ(table.Lookup("1.2 "), &b);
    EXPECT_EQ(table.GetSize(), 3);
    EXPECT_EQ(table.GetAt(2), &c);
    EXPECT_EQ(table.GetAt(3), nullptr);
    EXPECT_EQ(table.GetAt(-1), nullptr);
    table.RemoveAll();
    EXPECT_EQ(table.GetSize(), 0);
    EXPECT_EQ(table.Lookup("1"), nullptr);
}

TEST(KeyedMaps, ALaterEntryReplacesTheEarlier) {
    CAlarmStatusMap statuses;
    statuses.SetAt(3, {"Trip", 0x0000FF, 0xFFFFFF, "Arial,10,0"});
    statuses.SetAt(3, {"Shutdown", 0x00FF00, 0x000000, "Arial,12,0,0,0,1"});
    CAlarmStatusDef def;
    ASSERT_TRUE(statuses.Lookup(3, def));
    EXPECT_EQ(def.m_text, "Shutdown");
    EXPECT_EQ(def.m_textColour, 0x00FF00u);
    EXPECT_EQ(def.m_backColour, 0x000000u);
    EXPECT_EQ(def.m_font, "Arial,12,0,0,0,1");
    EXPECT_EQ(statuses.GetCount(), 1);
    EXPECT_FALSE(statuses.Lookup(4, def));

    CAlarmStateMap states;
    states.SetAt(12, {2, "01/02/2024", "10:00:00", 1});
    states.SetAt(12, {});
    ASSERT_NE(states.Find(12), nullptr);
    EXPECT_EQ(states.Find(12)->m_state, 0);
    EXPECT_EQ(states.Find(12)->m_date, "");
}

// The contract fills the alarm table in rising order; the controller may then
// report numbers in any order, and the table still walks from the lowest up.
TEST(KeyedMaps, AlarmStatesWalkInRisingOrderWhateverTheOrderOfArrival) {
    CAlarmStateMap states;
    for (uint32_t number : {10u, 20u, 30u, 25u, 5u, 30u, 15u, 40u}) states.SetAt(number, {static_cast<uint8_t>(number)});
    std::vector<uint32_t> walked;
    for (const auto& [number, state] : states) {
        walked.push_back(number);
        EXPECT_EQ(state.m_state, number);
    }
    EXPECT_EQ(walked, (std::vector<uint32_t>{5, 10, 15, 20, 25, 30, 40}));
    EXPECT_TRUE(states.RemoveKey(20));
    EXPECT_FALSE(states.RemoveKey(20));
    EXPECT_EQ(states.Find(20), nullptr);
    EXPECT_EQ(states.GetCount(), 6);
    for (uint32_t number : {5u, 10u, 15u, 25u, 30u, 40u}) {
        ASSERT_NE(states.Find(number), nullptr) << number;
        EXPECT_EQ(states.Find(number)->m_state, number);
    }
    EXPECT_EQ(states.Find(0), nullptr);
    EXPECT_EQ(states.Find(41), nullptr);
}

} // namespace
