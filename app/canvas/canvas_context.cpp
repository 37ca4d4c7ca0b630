/*
 * Binds the contract and link by reference and moves each hook in, then rejects a context missing
 * any of the six hooks, so holders can call every hook without checking it.
 */
#include "app/canvas/canvas_context.h"

#include <stdexcept>
#include <utility>

CanvasContext::CanvasContext(ContractContent& contract_, CComms& comms_, ReplyWindowHook setReplyWindow_,
                             CommsFailedHook commsFailed_, GridExpandedHook gridExpanded_,
                             FileNewHook enableFileNew_, IdentityHook controllerIdentity_,
                             ParameterDroppedHook parameterDropped_)
    : contract(contract_), comms(comms_), setReplyWindow(std::move(setReplyWindow_)),
      commsFailed(std::move(commsFailed_)), gridExpanded(std::move(gridExpanded_)),
      enableFileNew(std::move(enableFileNew_)), controllerIdentity(std::move(controllerIdentity_)),
      parameterDropped(std::move(parameterDropped_)) {
    // An empty std::function tests false; link hooks and bar hooks throw different messages, so
    // the exception tells which group the frame left out.
    if (!setReplyWindow || !commsFailed) throw std::invalid_argument("canvas context without the frame's link hooks");
    if (!gridExpanded || !enableFileNew || !controllerIdentity || !parameterDropped)
        throw std::invalid_argument("canvas context without the frame's bar hooks");
}
