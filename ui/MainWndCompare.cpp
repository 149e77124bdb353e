// The main window's compare button: the compare window, then the result page again with the
// corrected texts.

#include "recognition/job/RecogCtrl.h"
#include "ui/ContrasrWnd.h"
#include "ui/MainWnd.h"

namespace nimbus {

void CMainWnd::ShowCompare() {
    if (ctrl_->IsRunning()) {
        return;
    }
    CompareAndSave(Widget(), kMainWindowTitle, *ctrl_);
    ShowResultPage();
}

}  // namespace nimbus
