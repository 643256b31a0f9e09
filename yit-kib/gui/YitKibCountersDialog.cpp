/*
 * Builds one page per entry of tabs, each with a board label, a table view and its own
 * RcCountersModel, and registers the models with YitKibSignalRouter under the number of their
 * counter type. The dialog itself handles no counters: a model that changes refreshes its view,
 * and its boardIndexChanged rewrites the label above. The lists models, views and boardLabels are
 * filled in the same pass, so one position in all three belongs to one page.
 */
#include "YitKibCountersDialog.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>

#include "RcCountersModel.h"
#include "YitKibSignalRouter.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

struct Tab
{
    const char *title;
    DevCountersTypes type;
};

// The titles are only marked for translation here and translated by tr when the pages are built;
// the context in the macro has to match the class name for tr to find them.
const Tab tabs[] = {
    {QT_TRANSLATE_NOOP("YitKibCountersDialog", "Input counters"), DevCountersTypes::Input},
    {QT_TRANSLATE_NOOP("YitKibCountersDialog", "Before/After errors"), DevCountersTypes::BeforeAfterErrors},
    {QT_TRANSLATE_NOOP("YitKibCountersDialog", "Input counters (after reduction)"), DevCountersTypes::InputAfterReduction},
};

} // namespace

YitKibCountersDialog::YitKibCountersDialog(QWidget *parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("YitKibCountersDialog"));
    resize(1190, 620);
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    verticalLayout->addWidget(tabWidget);
    buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Reset);
    buttonBox->setCenterButtons(false);
    verticalLayout->addWidget(buttonBox);
    setWindowTitle(tr("KIB Counters"));
    QMetaObject::connectSlotsByName(this);

    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    for (const Tab &tab : tabs) {
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        // With several boards the last to report fills the table: the page names it.
        auto *board = new QLabel(boardText(DeviceIndex()), page);
        board->setObjectName(QStringLiteral("labelBoard"));
        pageLayout->addWidget(board);
        auto *view = new QTableView(page);
        pageLayout->addWidget(view);
        tabWidget->addTab(page, tr(tab.title));
        auto *model = new RcCountersModel(this, tab.type);
        router.countersModels.insert(int(tab.type), model);
        view->setModel(model);
        // New columns arrive with a reset, so the widths are fitted then. Connected after
        // setModel, so the view has handled the reset itself before its columns are measured; a
        // refresh of numbers alone leaves the widths as they are.
        connect(model, &QAbstractItemModel::modelReset, view, &QTableView::resizeColumnsToContents);
        connect(model, &RcCountersModel::boardIndexChanged, board,
                [board](const DeviceIndex &index) { board->setText(boardText(index)); });
        view->resizeColumnsToContents();
        models << model;
        views << view;
        boardLabels << board;
    }
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

YitKibCountersDialog::~YitKibCountersDialog() = default;

QString YitKibCountersDialog::boardText(const DeviceIndex &index)
{
    if (!index.isValid())
        return tr("No board has reported counters yet");
    return tr("Counters of board %1").arg(index.toString());
}

void YitKibCountersDialog::on_buttonBox_clicked(QAbstractButton *button)
{
    // Ok and Reset are the only buttons, so whatever is not Ok is Reset; a further button would
    // need a branch of its own, or it would clear the statistics.
    if (buttonBox->standardButton(button) == QDialogButtonBox::Ok)
        accept();
    else
        emit clearStat();
}
