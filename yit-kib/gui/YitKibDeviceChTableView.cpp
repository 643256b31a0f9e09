#include "YitKibDeviceChTableView.h"

#include "YitKibDeviceChModel.h"
#include "YitKibSpinBoxDelegate.h"

#include <qem-daq/gui/common/widthForAllColumns.h>
#include <qem-daq/gui/models/PersistentEditors.h>
#include <qem-daq/gui/models/ReadOnlyValueDelegate.h>

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSpinBox>

#include <algorithm>

const QList<int> spinBoxColumns{YitKibDeviceChModel::ColDelay, YitKibDeviceChModel::ColReducFactor,
                                YitKibDeviceChModel::ColAfterTime, YitKibDeviceChModel::ColBeforeTime};

YitKibDeviceChTableView::YitKibDeviceChTableView(QWidget *parent)
    : QTableView(parent), spinBoxDelegate(new YitKibSpinBoxDelegate(this)),
      hitsDelegate(new ReadOnlyValueDelegate(this))
{
    // Eleven columns beside the settings: each as wide as its contents, so that more of them show.
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column shows whole: the table asks for their width as they grow ("Hits" with its counts).
    const auto fitWidth = [this] {
        const int width = widthForAllColumns(this, horizontalHeader())
            + (verticalHeader()->isVisible() ? std::max(verticalHeader()->sizeHint().width(), verticalHeader()->width()) : 0);
        holdAllColumns(this, width);
    };
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, fitWidth);
    connect(horizontalHeader(), &QHeaderView::geometriesChanged, this, fitWidth);
    connect(verticalHeader(), &QHeaderView::geometriesChanged, this, fitWidth);
}

YitKibDeviceChTableView::~YitKibDeviceChTableView()
{
    // The headers resize while the widget base hides them on its way out: no width is taken then.
    horizontalHeader()->disconnect(this);
    verticalHeader()->disconnect(this);
}

int YitKibDeviceChTableView::sizeHintForColumn(int column) const
{
    const int contents = QTableView::sizeHintForColumn(column);
    if (column != YitKibDeviceChModel::ColHits || !model())
        return contents;
    QStyleOptionViewItem option = viewOptions();
    const QVariant font = model()->index(0, column).data(Qt::FontRole);
    if (font.canConvert<QFont>())
        option.font = qvariant_cast<QFont>(font);
    option.fontMetrics = QFontMetrics(option.font);
    option.text = YitKibDeviceChModel::widestHitsText();
    option.features |= QStyleOptionViewItem::HasDisplay;
    const QSize widest = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    return std::max(contents, widest.width() + (showGrid() ? 1 : 0));
}

void YitKibDeviceChTableView::setModel(QAbstractItemModel *newModel)
{
    QTableView::setModel(newModel);
    for (int column : spinBoxColumns)
        setItemDelegateForColumn(column, spinBoxDelegate);
    // The counts go on during a run, while the model locks the rest of the table.
    setItemDelegateForColumn(YitKibDeviceChModel::ColHits, hitsDelegate);
    if (newModel)
        connect(newModel, &QAbstractItemModel::modelReset, this, &YitKibDeviceChTableView::onModelReset);
    addDelegates();
}

void YitKibDeviceChTableView::onModelReset()
{
    addDelegates();
}

void YitKibDeviceChTableView::addDelegates()
{
    if (!model())
        return;
    for (int row = 0; row < model()->rowCount(); ++row)
        for (int column : spinBoxColumns)
            PersistentEditors::open(this, model()->index(row, column));
    PersistentEditors::layOutRows(this);
}
