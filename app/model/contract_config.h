// The loaded contract: CContractConfig reads the contract file the operator picks
// and prepares the program around it (Load), and afterwards holds the lists,
// tables, fonts, colours, sounds, settings and identity the rest of the program
// reads. It also opens and saves parameter-set files and plays the event sounds.
#pragma once

#include "app/model/contract_parser.h"
#include "app/model/load_services.h"

#include <filesystem>
#include <memory>
#include <string>

class CContractConfig : public ContractContent {
public:
    CContractConfig();
    ~CContractConfig() override;

    // The hooks the load and the parameter files call. Not owned; must outlive
    // their use. Without them Load and LoadFile refuse to load.
    void SetHooks(ContractLoadHooks* hooks) { m_hooks = hooks; }

    // Start-up's load: the file dialog on the contracts folder, then the file, the
    // settings, the parameter-file choice, the alarm printer port, the menu tree and
    // the first canvas. False (after telling the operator) ends start-up.
    bool Load();
    // The same for a given file, without the dialog.
    bool LoadFile(const std::filesystem::path& path);

    // Tells the operator about a contract error on a line (texts 341 and `text`),
    // with its cause on a line of its own when one is given.
    void ReportLoadError(int line, int text, const std::string& cause = {});
    // Refills the grid from the selected menu-tree branch.
    void RefreshTree();

    // Parameter-set files (parameter_set.cpp). An empty path asks the operator.
    void OpenParameterFile(const std::string& path);
    void SaveParameterFile();
    void ChooseParameterFile();

    // Event sounds (sounds.cpp): only while the settings' sound switch is on.
    void PlaySoundSlot(int slot);
    void StopSound();

    std::string m_parameterFilePath;
    int32_t m_playingSound = -1;
    std::string m_identity[4];
    int32_t m_controllerIssue = 0;
    int32_t m_controllerVersion = 0;
    int32_t m_controllerChecksum = 0;

private:
    ContractTreeWindow& Tree();
    // True (after saying so on stderr and in the log) when no hooks are installed.
    bool HooksMissing(const char* what) const;

    ContractLoadHooks* m_hooks = nullptr;
    CHeadlessMenuTree m_headlessTree;
};
