// What the canvas's pieces reach outside themselves: the loaded contract and the
// link. The main frame fills it when it creates the canvas; tests fill their own.
#pragma once

class CComms;
struct ContractContent;

struct CanvasEnvironment {
    ContractContent* contract = nullptr;
    CComms* comms = nullptr;
};

CanvasEnvironment& CanvasEnv();
