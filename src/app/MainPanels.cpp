// The main window's menu panels: created with the window, their clicks hooked once the channels exist.
#include "app/MainFrm.h"
#include "app/MenuPanels.h"
#include "app/Popups.h"
#include "dialogs/SaveRecallFrm.h"
#include "instrument/ScannerUnit.h"
#include "platform/CommandLine.h"

namespace zorvat {

void TMainFrm::CreateMenuPanels() {
    LeftPanel = new TMenuPanel(KeyBarLeft, false);
    RightPanel = new TMenuPanel(KeyBarRight, true);
    RightPanel->IsStandby = [] {
        const TScanner* scanner = GetScanner();
        return scanner != nullptr && scanner->IsStandby();
    };
    RightPanel->ServiceKeyShown = [] { return IsServiceMode() || IsFactoryMode(); };
    KeyBarLeft->OnResize = [this] { LeftPanel->setGeometry(KeyBarLeft->rect()); };
    KeyBarRight->OnResize = [this] { RightPanel->setGeometry(KeyBarRight->rect()); };
    // The menus behind the keys come with their dialogs; the measurement list exists already.
    SetMenuAction(false, 0, [] {
        TPickListRequest request;
        request.Kind = TPickListKind::Measure;
        request.Modal = false;
        Popups().OpenPickList(request);
    });
    SetMenuAction(false, 5, [this] { OpenSaveRecallDialog(*this); });
    for (int i = 0; i < 8; ++i) {
        SetMenuAction(false, i, LeftActions[static_cast<std::size_t>(i)]);
        SetMenuAction(true, i, RightActions[static_cast<std::size_t>(i)]);
    }
    FitMenuBars();
}

void TMainFrm::HookMenuPanels() {
    LeftPanel->OnButtonClick = [this](TMenuPanel* panel) { MenuPanelClick(panel); };
    RightPanel->OnButtonClick = [this](TMenuPanel* panel) { MenuPanelClick(panel); };
}

void TMainFrm::SetMenuAction(bool right, int index, std::function<void()> action) {
    if (index < 0 || index >= 8)
        return;
    auto& actions = right ? RightActions : LeftActions;
    actions[static_cast<std::size_t>(index)] = std::move(action);
    if (TMenuPanel* panel = right ? RightPanel : LeftPanel)
        panel->SetButtonEnabled(index, static_cast<bool>(actions[static_cast<std::size_t>(index)]));
}

void TMainFrm::MenuPanelClick(TMenuPanel* panel) {
    const int index = panel->GetHotIndex();
    if (index == -1) {
        FitMenuBars();
        PlaceBars();
        return;
    }
    const auto& actions = panel == RightPanel ? RightActions : LeftActions;
    if (index < 8 && actions[static_cast<std::size_t>(index)])
        actions[static_cast<std::size_t>(index)]();
}

void TMainFrm::FitMenuBars() {
    if (LeftPanel == nullptr || RightPanel == nullptr)
        return;
    KeyBarLeft->resize(LeftPanel->GetBarWidth(), KeyBarLeft->height());
    KeyBarRight->resize(RightPanel->GetBarWidth(), KeyBarRight->height());
    LeftPanel->setGeometry(KeyBarLeft->rect());
    RightPanel->setGeometry(KeyBarRight->rect());
}

} // namespace zorvat
