// Running distributions: each step is dispatched by its type key, its failure is
// logged and the run goes on, and the caller learns whether everything succeeded.

#include <QDate>

#include "model/app/bautils.h"
#include "model/app/doctrust.h"
#include "model/app/runnotes.h"
#include "model/app/stepfailures.h"
#include "model/document/mainframe.h"
#include "model/expr/substitution.h"
#include "model/props/typeregistry.h"
#include "model/app/uiservices.h"
#include "model/app/worklock.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "output/redirector.h"
#include "output/shellcommand.h"
#include "model/app/repplugin.h"

namespace {
bool failed(const CBInfoAct& step, const QString& why)
{
    BASaveLog(QStringLiteral("Step %1 failed: %2").arg(CapQuoted(step.m_propName.m_strValue), CapQuoted(why)), __FILE__,
              __LINE__);
    NoteForRun(why);
    return false;
}

// The type of a step as its document names it: one that no loaded module registers was
// not taken when the document was read, and is kept as it was read.
QString typeAsRead(const CBInfoAct& step)
{
    if (!step.m_propType.m_strValue.isEmpty())
        return step.m_propType.m_strValue;
    for (const KeptElement& kept : step.m_arKept)
        if (kept.name == QLatin1String("AType"))
            return kept.data;
    return QString();
}

bool runStepOfType(CBInfoAct& step, int position)
{
    const QString type = step.m_propType.m_strValue;
    if (const int plugIn = OwnerPlugIn(step.m_propType); plugIn >= 0) {
        theApp.m_arPlugIns.at(plugIn)->RunAction(type, &step);
        return true;
    }
    if (type == QLatin1String("GRP")) {
        RunProgress(QStringLiteral("GRP %1 ???").arg(position));
        return true;
    }
    if (type == QLatin1String("CMD")) {
        const SubstitutionRefusals refusals;
        const ShellCommand command = ShellCommandOf(GetPropS(QStringLiteral("cmd"), &step.m_arProps));
        if (!refusals.Reason().isEmpty())
            return false;  // the step's failures say why
        if (!command.refused.isEmpty()) {
            const QString why =
                QStringLiteral("Error CMD: ") + command.refused + QStringLiteral("; the command was not run");
            BASaveLog(why, __FILE__, __LINE__);
            NoteForRun(why);
            return false;
        }
        return RunCmdStep(command.script, command.values);
    }
    if (type == QLatin1String("HTML") || type == QLatin1String("HTMFile")) {
        RunProgress(QStringLiteral("%1 %2").arg(type).arg(position));
        return step.DoExport() ? true : failed(step, QStringLiteral("the report page was not built"));
    }
    if (type == QLatin1String("SMTP") || type == QLatin1String("FTP"))
        return step.SendExport();
    // An export whose plug-in is missing must not pass for done.
    return failed(step, QStringLiteral("unknown step type <%1>").arg(CapQuoted(typeAsRead(step))));
}

bool runStep(const CBInfoAct& distribution, CBInfoAct& step, int position)
{
    BASaveLog(QStringLiteral("Step %1 Type=%2 ").arg(CapQuoted(step.m_propName.m_strValue),
                                                        CapQuoted(typeAsRead(step))),
              __FILE__, __LINE__);
    const StepFailureScope failures(distribution.m_propName.m_strValue, step.m_propName.m_strValue);
    const bool done = runStepOfType(step, position);
    for (const QString& why : failures.Failures())
        failed(step, why);
    if (done && failures.Failures().isEmpty())
        return true;
    RunStepFailed();
    return false;
}
}

bool CBInfoAct::RunAllSteps()
{
    // The designer asks to enable data first; a step of an inert document runs nothing.
    if (!DataReadsAllowed()) {
        BASaveLog(QStringLiteral("Distribution <%1> not run: ").arg(m_propName.m_strValue) +
                      QString::fromLatin1(kDataTurnedOff),
                  __FILE__, __LINE__);
        return false;
    }
    WaitCursorScope busy;
    bool allDone = true;
    // Steps run in document order, which is where the explorer appends new ones.
    for (qsizetype i = 0; i < theApp.m_arActs.size(); ++i) {
        CBInfoAct* step = theApp.m_arActs.at(i);
        if (step->m_pParent == this && !runStep(*this, *step, int(i)))
            allDone = false;
    }
    return allDone;
}

bool CMainFrame::DoAct(const QString& name)
{
    WaitCursorScope busy;
    bool allDone = true;
    // A copy: a plug-in step may not change the array under the walk.
    const QList<CBInfoAct*> acts = theApp.m_arActs;
    for (CBInfoAct* act : acts)
        if (!act->m_pParent && (name.isEmpty() || act->m_propName.m_strValue == name))
            allDone = act->RunAllSteps() && allDone;
    return allDone;
}

void CMainFrame::OnFileSendMail()
{
    // One turn for the page, its pictures and the mail: a run in between would empty
    // the folder or put its own page there.
    const WorkFolderScope lock(theApp.m_strDataDir);
    if (!lock.Refused().isEmpty()) {
        Ui().MessageBox(lock.Refused());
        return;
    }
    // The mail publishes the page as a distribution's step would: rows a sheet kept from
    // a read that failed are left out, and what the mailed page lacks is told in a box.
    CBInfoAct distribution(1);
    CBInfoAct mail(1);
    mail.m_pParent = &distribution;
    const StepFailureScope failures;
    mail.m_propType.m_strValue = QStringLiteral("HTML");
    if (mail.DoExport()) {
        mail.m_propType.m_strValue = QStringLiteral("SMTP");
        PrepareNewCombo(&mail.m_propType, &mail.m_arProps, true);
        mail.SendExport();
    }
    if (failures.Failures().isEmpty())
        return;
    QStringList lines;
    for (const QString& why : failures.Failures()) {
        lines << QStringLiteral("Send Mail: ") + why;
        BASaveLog(lines.last(), __FILE__, __LINE__);
    }
    Ui().MessageBox(lines.join(u'\n'), UiServices::Ok, UiServices::Warning);
}
