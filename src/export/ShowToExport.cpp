#include "ShowToExport.h"

#include "base/MessageBox.h"
#include "elements/ListRows.h"
#include "show/ShowDocument.h"
#include "show/ShowTiming.h"

bool ShowToExport(QWidget *window, ShowDocument &document, const QString &title, ShowTiming *timing)
{
    if (document.Rows().Count() == 0) {
        ShowInformation(window, title, QStringLiteral("The list is empty: there is nothing to export."));
        return false;
    }
    document.FinishEdits();
    QString problemTitle, problem;
    if (document.StartProblem(&problemTitle, &problem)) {
        ShowInformation(window, problemTitle, problem);
        return false;
    }
    *timing = document.Timing();
    if (timing->song && timing->schedule.Mode() == StepMode::Beats && timing->schedule.StepCount() == 0) {
        ShowInformation(window, title,
                        QStringLiteral("The song has no beat marks after the start: detect or tap them first."));
        return false;
    }
    return true;
}
