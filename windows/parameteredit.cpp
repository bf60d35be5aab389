#include "windows/parameteredit.h"

#include "settings/csettingunder.h"
#include "windows/cdlgsimulationsetting.h"

bool EditTypeParameters(CParameter& stored, int type, const TargetMonitor& target, QWidget* parent)
{
    CParameter working(stored);
    CDlgSimulationSetting dialog(&working, type, target, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    stored = working;
    CSettingUnder store;
    store.SaveDetailed(type, stored);
    store.WriteVertices(type, stored);
    return true;
}
