// What tests read of the link engine's queue and poll state, which the program
// itself never asks about. Each reading takes the queue mutex for at most the
// request wait and is empty when it was not obtained.
#pragma once

#include "app/link/comms.h"

#include <chrono>
#include <cstddef>
#include <optional>

class CCommsProbe {
public:
    explicit CCommsProbe(CComms& comms) : m_comms(comms) {}

    // The identity of the last good identity reply.
    std::optional<ControllerIdentity> LastIdentity() const
    {
        CLinkLock lock(m_comms.m_queueMutex, std::chrono::milliseconds(CComms::kRequestWaitMs));
        return lock ? m_comms.m_identity : std::nullopt;
    }
    std::optional<std::size_t> QueueSize() const
    {
        CLinkLock lock(m_comms.m_queueMutex, std::chrono::milliseconds(CComms::kRequestWaitMs));
        if (!lock) return std::nullopt;
        return m_comms.m_queue.GetCount();
    }
    // Parameter reads of the current poll not answered yet.
    std::optional<int> OutstandingReads() const
    {
        CLinkLock lock(m_comms.m_queueMutex, std::chrono::milliseconds(CComms::kRequestWaitMs));
        if (!lock) return std::nullopt;
        return m_comms.m_outstandingReads;
    }
    std::optional<bool> ParameterPollTimerRunning() const
    {
        CLinkLock lock(m_comms.m_queueMutex, std::chrono::milliseconds(CComms::kRequestWaitMs));
        if (!lock) return std::nullopt;
        return m_comms.m_paramStamp.has_value();
    }

private:
    CComms& m_comms;
};
