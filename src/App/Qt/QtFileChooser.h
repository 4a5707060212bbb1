#pragma once

#include "Platform/Desktop/FileChooser.h"

namespace pelmox {

// The desktop's file dialogs through Qt, modal over the active window. GUI thread only.
class QtFileChooser final : public FileChooser {
  public:
    std::optional<std::filesystem::path> chooseSaveFile(const SaveRequest& request) override;
    std::optional<std::filesystem::path> chooseFolder(const FolderRequest& request) override;
    std::optional<std::filesystem::path> chooseApplication(const ApplicationRequest& request) override;
};

}  // namespace pelmox
